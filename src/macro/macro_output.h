// The macro output file and the preprocessor's own diagnostics: the console report of each
// message and the notes written into the output under the offending line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace asm180::macro {

enum MacroMessage : uint8_t {
  MsgNotImplemented = 1,
  MsgSourceNotFound = 2,
  MsgCannotOpenOutput = 3,
  MsgTooLong = 4,
  MsgNoEndOfString = 5,
  MsgIllegalCharacter = 6,
  MsgRightParenExpected = 7,
  MsgParameterCount = 8,
};

constexpr std::array<std::string_view, 9> kMacroMessageTable{{
    "",
    "reserved macro name-not implemented",
    "source file not found",
    "can not open macro output file",
    "individual element or string too long( >4096 chars )",
    "no end of string found or too long( > 4096 chars )",
    "illegal character found in source--blank substituted",
    "right parenthesis expected",
    "improper amount of parameters in built-in",
}};

class MacroOutput {
 public:
  static constexpr size_t kBufferSize = 4096;
  static constexpr size_t kFlushAt = 4095;
  static constexpr size_t kMaxNotes = 15;
  static constexpr uint32_t kMaxNoteColumn = 255;

  explicit MacroOutput(host::Host& host) : host_(host) {}

  // Starts writing into the output file made by the caller, who keeps it (and decides whether
  // it replaces a file of its final name); message 3 when it could not be made (null).
  void openMacroOutput(host::File* file);
  void putByte(uint8_t c) {
    buffer_[position_++] = c;
    if (position_ == kFlushAt) flushOutput();
  }
  void putBytes(const uint8_t* text, size_t count) {
    if (position_ + count < kFlushAt) {
      // Most tokens are a few characters: copy them without a library call.
      uint8_t* out = buffer_.data() + position_;
      for (size_t i = 0; i < count; ++i) out[i] = text[i];
      position_ += count;
      return;
    }
    putLongBytes(text, count);
  }
  void putLineEnd() {
    putByte(13);
    putByte(10);
  }
  // A short write is a fatal error: the assembler must never read an output cut short.
  void flushOutput();
  // Adds the final byte 26, writes the rest and closes the file.
  void finishMacroOutput();

  // Reports on the console and queues a note for the output.
  void reportMacroError(uint8_t code, uint16_t column);
  void writePendingNotes();
  bool notesPending() const { return noteCount_ != 0; }
  void clearPendingNotes() { noteCount_ = 0; }

  // The 1-based column that the next byte written will take in its output line (saturated),
  // or 0 while the output has not been opened yet.
  uint16_t nextColumn() const;
  bool isOpen() const { return file_ != nullptr; }
  // The name of the file being written.
  const std::string& name() const { return file_->name(); }
  bool messagesReported() const { return messagesReported_; }
  // Counts over the whole run, for the runaway checks.
  uint64_t messageCount() const { return messageCount_; }
  uint64_t bytesWritten() const { return flushedBytes_ + position_; }

 private:
  static bool isLineEndByte(uint8_t c) { return c == 10 || c == 13 || c == 12 || c == 11; }
  void putLongBytes(const uint8_t* text, size_t count);

  struct Note {
    uint16_t column;
    uint8_t code;
  };

  host::Host& host_;
  host::File* file_ = nullptr;
  std::array<uint8_t, kBufferSize + 1> buffer_{};
  size_t position_ = 0;
  // The column is worked out only when a report needs it: column_ is the column after the
  // first scanned_ bytes of the buffer, and each byte is scanned once.
  mutable uint32_t column_ = 0;
  mutable size_t scanned_ = 0;
  bool started_ = false;
  std::array<Note, kMaxNotes> notes_{};
  uint16_t noteCount_ = 0;
  bool messagesReported_ = false;
  uint64_t messageCount_ = 0;
  uint64_t flushedBytes_ = 0;
};

}  // namespace asm180::macro
