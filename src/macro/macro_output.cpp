#include "macro/macro_output.h"

#include "macro/macro_table.h"

#include <cstdio>
#include <cstring>

namespace asm180::macro {

void MacroOutput::openMacroOutput(const std::string& name) {
  column_ = 0;
  started_ = true;
  position_ = 0;
  name_ = name;
  file_ = host_.fs.create(name);
  if (file_ == nullptr) reportMacroError(MsgCannotOpenOutput, 0);
}

void MacroOutput::putBytes(const uint8_t* text, size_t count) {
  if (count == 0) return;
  // The column counts from the last line end among the bytes, if there is one.
  size_t k = count;
  while (k > 0 && !isLineEndByte(text[k - 1])) --k;
  column_ = k > 0 ? static_cast<uint32_t>(count - k) : column_ + static_cast<uint32_t>(count);
  if (column_ > 65535) column_ = 65535;
  while (count > 0) {
    size_t take = kFlushAt - position_;
    if (take > count) take = count;
    std::memcpy(buffer_.data() + position_, text, take);
    position_ += take;
    text += take;
    count -= take;
    if (position_ == kFlushAt) flushOutput();
  }
}

void MacroOutput::flushOutput() {
  if (position_ == 0) return;
  // Without a file (it could not be created) the expanded text is dropped.
  if (file_ != nullptr && file_->write(buffer_.data(), position_) < position_)
    host_.console.line("disk full cannot finish listing");
  position_ = 0;
}

void MacroOutput::finishMacroOutput() {
  if (file_ == nullptr) return;
  putByte(kEndMarker);
  flushOutput();
  file_->close();
  file_.reset();
}

void MacroOutput::reportMacroError(uint8_t code, uint16_t column) {
  messagesReported_ = true;
  if (code == 0 || code >= kMacroMessageTable.size()) {
    host_.console.line("illegal error code-macro process failure");
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%5u", static_cast<unsigned>(column));
  std::string line(kMacroMessageTable[code]);
  line += "column=";
  line += number;
  host_.console.line(line);
  if (noteCount_ < kMaxNotes) ++noteCount_;
  notes_[noteCount_ - 1] = Note{column, code};
}

void MacroOutput::writePendingNotes() {
  for (uint16_t n = 0; n < noteCount_; ++n) {
    putLineEnd();
    for (uint32_t i = 1; i < notes_[n].column; ++i) putByte(' ');
    putByte('^');
    std::string_view text = kMacroMessageTable[notes_[n].code];
    putBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  noteCount_ = 0;
}

}  // namespace asm180::macro
