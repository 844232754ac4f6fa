// The macro output file and the preprocessor's own diagnostics: the console report of each
// message and the notes written into the output under the offending line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "linemap/line_map.h"
#include "report/report.h"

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
  // Arguments after the second of a built-in that takes two: most often the trace of a quote
  // closed early by an apostrophe in the body, so the call says what it dropped.
  MsgExcessDefine = 9,
  MsgExcessPushdef = 10,
  MsgExcessMacro = 11,
};

constexpr std::array<std::string_view, 12> kMacroMessageTable{{
    "",
    "reserved macro name-not implemented",
    "source file not found",
    "can not open macro output file",
    "individual element or string too long( >4096 chars )",
    "no end of string found or too long( > 4096 chars )",
    "illegal character found in source--blank substituted",
    "right parenthesis expected",
    "improper amount of parameters in built-in",
    "more than two parameters in built-in define--rest ignored",
    "more than two parameters in built-in pushdef--rest ignored",
    "more than two parameters in built-in macro--rest ignored",
}};

class MacroOutput {
 public:
  static constexpr size_t kBufferSize = 4096;
  static constexpr size_t kFlushAt = 4095;
  static constexpr size_t kMaxNotes = 15;
  static constexpr uint32_t kMaxNoteColumn = 255;

  MacroOutput(host::Host& host, linemap::LineMap& map, report::Reporter& reporter)
      : host_(host), map_(map), reporter_(reporter) {}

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

  // Reports on the console and queues a note for the output; `where` is the place in the
  // user's files that the message is about. The gnu form says gnuText instead of the table's
  // text when it is given (it names what the message is about).
  void reportMacroError(uint8_t code, uint16_t column, const linemap::Origin& where = {},
                        std::string_view gnuText = {});
  void writePendingNotes();
  bool notesPending() const { return noteCount_ != 0; }
  void clearPendingNotes() { noteCount_ = 0; }

  // The 1-based column that the next byte written will take in its output line (saturated),
  // or 0 while the output has not been opened yet.
  uint16_t nextColumn() const;
  // The name of the file being written.
  const std::string& name() const { return file_->name(); }
  bool messagesReported() const { return messagesReported_; }
  // Counts over the whole run, for the runaway checks.
  uint64_t messageCount() const { return messageCount_; }
  uint64_t bytesWritten() const { return flushedBytes_ + position_; }

  // The line map: where the bytes written next come from. Text copied from a file goes on in
  // the piece before it when it follows the last byte copied (`key` names the file's text).
  bool copyGoesOn(uint64_t key, const uint8_t* at) const {
    return copying_ && copyKey_ == key && copyEnd_ == at;
  }
  bool copying() const { return copying_; }
  // The text (a source of the input) whose bytes the produced piece being written holds, if
  // the caller named it: more of it goes on in the piece without a look at the map.
  const void* pieceSource() const { return pieceSource_; }
  void forgetPieceSource() { pieceSource_ = nullptr; }
  // Whether the next byte begins a line of the output.
  bool atLineStart() const {
    const uint8_t last = position_ > 0 ? buffer_[position_ - 1] : lastFlushed_;
    return last == 0 || last == 13 || last == 10 || last == 12;
  }
  void beginCopied(const linemap::Place& from);
  void copiedUpTo(uint64_t key, const uint8_t* end) {
    copyKey_ = key;
    copyEnd_ = end;
  }
  // Starts a piece of produced text, unless the text before it has the same origin.
  void beginProduced(const linemap::Origin& origin, const void* source = nullptr) {
    if (copying_ || !pieceStarted_ || !(producedOrigin_ == origin)) startProduced(origin);
    pieceSource_ = source;
  }

 private:
  static bool isLineEndByte(uint8_t c) { return c == 10 || c == 13 || c == 12 || c == 11; }
  void putLongBytes(const uint8_t* text, size_t count);

  struct Note {
    uint16_t column;
    uint8_t code;
    linemap::Origin where;
  };
  void startProduced(const linemap::Origin& origin);

  host::Host& host_;
  linemap::LineMap& map_;
  report::Reporter& reporter_;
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
  uint8_t lastFlushed_ = 0;  // the last byte of the buffer written out, 0 for none
  bool pieceStarted_ = false;
  const void* pieceSource_ = nullptr;
  bool copying_ = false;
  uint64_t copyKey_ = 0;
  const uint8_t* copyEnd_ = nullptr;
  linemap::Origin producedOrigin_;
};

}  // namespace asm180::macro
