// The block-buffered reader of the assembler's input, and the one rule of what makes a line
// end, which the lexer of pass 1 and the listing's copy of the source in pass 2 both follow.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/host.h"
#include "host/line_end.h"

namespace asm180 {

constexpr size_t kSourceBlockSize = 8192;
constexpr uint8_t kEndOfInput = 26;  // delivered for ever once the input is exhausted

struct SourceReader {
  std::unique_ptr<host::File> file;
  std::array<uint8_t, kSourceBlockSize> buffer{};
  size_t position = 0;  // next unread byte
  size_t last = 0;      // number of valid bytes in the buffer
  bool endOfFile = false;
  uint8_t current = 0;  // the current character

  // Back to the start of the input with an empty buffer; the next take() reads a fresh block.
  void rewind();
  // Reads the next block; at the end of the input the buffer holds character 26 alone.
  [[gnu::noinline]] void refill();
  // readChar: makes the next character current. The refill and the take after it stay out
  // of line, so that a take at the end of a function leaves it without a stack frame.
  [[gnu::always_inline]] void take() {
    if (!takeInBlock()) refillAndTake();
  }
  // The same while the block holds a next character; at its end, false, with nothing taken.
  [[gnu::always_inline]] bool takeInBlock() {
    if (position >= last) return false;
    current = buffer[position++];
    return true;
  }
  [[gnu::noinline]] void refillAndTake();
};

// The line-end rule of the host, in the names the assembler uses.
using host::extendLineEnd;
using host::isLineEndChar;
using host::kLineEnds;
using host::LineEnd;

// The first place from `from` up to `to` in `text` that holds a line-end character or 26 (the
// end of the input), where the text of a line ends; `to` when there is none.
size_t lineTextEnd(const uint8_t* text, size_t from, size_t to);

// With a line-end character current: consumes one whole line end, tells its form and adds
// the number of its characters to `length`. At the end of the input it consumes nothing and
// gives None.
inline LineEnd takeLineEnd(SourceReader& reader, uint8_t& length) {
  LineEnd form = LineEnd::None;
  for (LineEnd longer;
       (longer = kLineEnds.after(form, reader.current)) != LineEnd::None;) {
    form = longer;
    reader.take();
    ++length;
  }
  return form;
}
inline LineEnd takeLineEnd(SourceReader& reader) {
  uint8_t length = 0;
  return takeLineEnd(reader, length);
}

}  // namespace asm180
