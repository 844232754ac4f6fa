#include "macro/macro_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "macro/macro_table.h"

namespace asm180::macro {

void MacroOutput::openMacroOutput(host::File* file) {
  column_ = 0;
  scanned_ = 0;
  started_ = true;
  position_ = 0;
  file_ = file;
  if (file_ != nullptr) map_.setOutput(file_->name());
  if (file_ == nullptr) reportMacroError(MsgCannotOpenOutput, 0);
}

uint16_t MacroOutput::nextColumn() const {
  if (!started_) return 0;
  for (; scanned_ < position_; ++scanned_)
    column_ = isLineEndByte(buffer_[scanned_]) ? 0 : (column_ < 65535 ? column_ + 1 : column_);
  return static_cast<uint16_t>(column_ < 65535 ? column_ + 1 : 65535);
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
  // The column the next buffer starts in: count back to the last line end, if there is one.
  size_t k = position_;
  while (k > scanned_ && !isLineEndByte(buffer_[k - 1])) --k;
  if (k > scanned_)
    column_ = static_cast<uint32_t>(position_ - k);
  else
    column_ += static_cast<uint32_t>(position_ - scanned_);
  if (column_ > 65535) column_ = 65535;
  scanned_ = 0;
  lastFlushed_ = buffer_[position_ - 1];
  flushedBytes_ += position_;
  // Without a file (it could not be created) the expanded text is dropped.
  if (file_ != nullptr && file_->write(buffer_.data(), position_) < position_)
    host::throwIoError(file_->name(), file_->lastWriteError());
  position_ = 0;
}

void MacroOutput::finishMacroOutput() {
  if (file_ == nullptr) return;
  putByte(kEndMarker);
  flushOutput();
  file_->close();
  file_ = nullptr;
}

void MacroOutput::beginCopied(const linemap::Place& from) {
  map_.addCopied(bytesWritten(), from);
  copying_ = true;
  pieceStarted_ = true;
  pieceSource_ = nullptr;
}

void MacroOutput::startProduced(const linemap::Origin& origin) {
  map_.addProduced(bytesWritten(), origin);
  copying_ = false;
  producedOrigin_ = origin;
  pieceStarted_ = true;
  pieceSource_ = nullptr;
}

void MacroOutput::reportMacroError(uint8_t code, uint16_t column, const linemap::Origin& where,
                                   std::string_view gnuText) {
  messagesReported_ = true;
  ++messageCount_;
  if (code == 0 || code >= kMacroMessageTable.size()) {
    host_.console.line("illegal error code-macro process failure");
    return;
  }
  reporter_.count();
  if (reporter_.gnu()) {
    reporter_.at(where, report::Severity::Error,
                 gnuText.empty() ? kMacroMessageTable[code] : gnuText);
  } else {
    char number[16];
    std::snprintf(number, sizeof number, "%5u", static_cast<unsigned>(column));
    std::string line(kMacroMessageTable[code]);
    line += "column=";
    line += number;
    host_.console.line(line);
  }
  if (noteCount_ < kMaxNotes) ++noteCount_;
  notes_[noteCount_ - 1] = Note{column, code, where};
}

void MacroOutput::writePendingNotes() {
  for (uint16_t n = 0; n < noteCount_; ++n) {
    putLineEnd();
    // The note's line, and whatever the assembler says about it, stand at the message.
    beginProduced(notes_[n].where);
    // A note keeps its column in a byte: beyond column 255 (only on lines no assembler
    // statement fills, or in a runaway expansion) the circumflex stands in column 255, so
    // that a note never takes more than a line's width.
    const uint32_t column = std::min<uint32_t>(notes_[n].column, kMaxNoteColumn);
    for (uint32_t i = 1; i < column; ++i) putByte(' ');
    putByte('^');
    std::string_view text = kMacroMessageTable[notes_[n].code];
    putBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  noteCount_ = 0;
}

}  // namespace asm180::macro
