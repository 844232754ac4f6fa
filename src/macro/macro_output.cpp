#include "macro/macro_output.h"

#include <cstdio>
#include <cstring>

#include "macro/macro_table.h"

namespace asm180::macro {

void MacroOutput::openMacroOutput(const std::string& name) {
  columnAtBufferStart_ = 0;
  started_ = true;
  position_ = 0;
  name_ = name;
  file_ = host_.fs.create(name);
  if (file_ == nullptr) reportMacroError(MsgCannotOpenOutput, 0);
}

uint16_t MacroOutput::nextColumn() const {
  if (!started_) return 0;
  size_t k = position_;
  while (k > 0 && !isLineEndByte(buffer_[k - 1])) --k;
  uint32_t column = k > 0 ? static_cast<uint32_t>(position_ - k)
                          : columnAtBufferStart_ + static_cast<uint32_t>(position_);
  return column >= 65535 ? 65535 : static_cast<uint16_t>(column + 1);
}

void MacroOutput::putLongBytes(const uint8_t* text, size_t count) {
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
  size_t k = position_;
  while (k > 0 && !isLineEndByte(buffer_[k - 1])) --k;
  columnAtBufferStart_ = k > 0 ? static_cast<uint32_t>(position_ - k)
                               : columnAtBufferStart_ + static_cast<uint32_t>(position_);
  if (columnAtBufferStart_ > 65535) columnAtBufferStart_ = 65535;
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
