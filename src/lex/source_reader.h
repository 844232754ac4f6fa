// The block-buffered reader of the assembler's input, and the one rule of what makes a line
// end, which the lexer of pass 1 and the listing's copy of the source in pass 2 both follow.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/host.h"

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
  // readChar: makes the next character current; the refill stays out of line.
  [[gnu::always_inline]] void take() {
    if (position >= last) refill();
    current = buffer[position++];
  }
};

constexpr bool isLineEndChar(uint8_t c) {
  return c == 13 || c == 10 || c == 12;
}

// A line end as far as it has been read: CR, then LF and FF in either order; LF, then FF;
// FF, then LF. So LF LF is two line ends, and every form below is one.
enum class LineEnd : uint8_t { None, CR, CRLF, CRLFFF, CRFF, CRFFLF, LF, LFFF, FF, FFLF };

// The line end that the line-end character c starts.
constexpr LineEnd startLineEnd(uint8_t c) {
  return c == 13 ? LineEnd::CR : c == 10 ? LineEnd::LF : c == 12 ? LineEnd::FF : LineEnd::None;
}

// The line end `form` continued by c, or None when c does not belong to it.
constexpr LineEnd extendLineEnd(LineEnd form, uint8_t c) {
  switch (form) {
    case LineEnd::CR: return c == 10 ? LineEnd::CRLF : c == 12 ? LineEnd::CRFF : LineEnd::None;
    case LineEnd::CRLF: return c == 12 ? LineEnd::CRLFFF : LineEnd::None;
    case LineEnd::CRFF: return c == 10 ? LineEnd::CRFFLF : LineEnd::None;
    case LineEnd::LF: return c == 12 ? LineEnd::LFFF : LineEnd::None;
    case LineEnd::FF: return c == 10 ? LineEnd::FFLF : LineEnd::None;
    default: return LineEnd::None;
  }
}

// Characters in a line end of the form.
constexpr uint8_t lineEndLength(LineEnd form) {
  switch (form) {
    case LineEnd::None: return 0;
    case LineEnd::CR:
    case LineEnd::LF:
    case LineEnd::FF: return 1;
    case LineEnd::CRLFFF:
    case LineEnd::CRFFLF: return 3;
    default: return 2;
  }
}

// With a line-end character current: consumes one whole line end and tells its form. At the
// end of the input it consumes nothing and gives None.
LineEnd takeLineEnd(SourceReader& reader);

}  // namespace asm180
