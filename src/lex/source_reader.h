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

// The first place from `from` up to `to` in `text` that holds CR, LF, FF or 26 (the end of the
// input), where the text of a line ends; `to` when there is none.
size_t lineTextEnd(const uint8_t* text, size_t from, size_t to);

// A line end as far as it has been read: CR, then LF and FF in either order; LF, then FF;
// FF, then LF. So LF LF is two line ends, and every form below is one.
enum class LineEnd : uint8_t { None, CR, CRLF, CRLFFF, CRFF, CRFFLF, LF, LFFF, FF, FFLF };

// The line end `form` continued by c (None, the form before any character, continued by a
// line-end character starts one), or None when c does not belong to it.
constexpr LineEnd extendLineEnd(LineEnd form, uint8_t c) {
  const bool cr = c == 13, lf = c == 10, ff = c == 12;
  switch (form) {
    case LineEnd::None:
      return cr ? LineEnd::CR : lf ? LineEnd::LF : ff ? LineEnd::FF : LineEnd::None;
    case LineEnd::CR: return lf ? LineEnd::CRLF : ff ? LineEnd::CRFF : LineEnd::None;
    case LineEnd::CRLF: return ff ? LineEnd::CRLFFF : LineEnd::None;
    case LineEnd::CRFF: return lf ? LineEnd::CRFFLF : LineEnd::None;
    case LineEnd::LF: return ff ? LineEnd::LFFF : LineEnd::None;
    case LineEnd::FF: return lf ? LineEnd::FFLF : LineEnd::None;
    default: return LineEnd::None;
  }
}

// The rule above as a table: the form a line end has after one more character, by the form
// so far and the character's class (0 other, 1 CR, 2 LF, 3 FF).
struct LineEndTable {
  std::array<uint8_t, 256> charClass{};
  std::array<std::array<LineEnd, 4>, 10> next{};
  constexpr LineEndTable() {
    charClass[13] = 1;
    charClass[10] = 2;
    charClass[12] = 3;
    constexpr uint8_t kClassChar[4] = {0, 13, 10, 12};
    for (size_t form = 0; form < next.size(); ++form)
      for (size_t k = 1; k < 4; ++k)
        next[form][k] = extendLineEnd(static_cast<LineEnd>(form), kClassChar[k]);
  }
};
inline constexpr LineEndTable kLineEnds{};

// With a line-end character current: consumes one whole line end, tells its form and adds
// the number of its characters to `length`. At the end of the input it consumes nothing and
// gives None.
inline LineEnd takeLineEnd(SourceReader& reader, uint8_t& length) {
  LineEnd form = LineEnd::None;
  for (LineEnd longer;
       (longer = kLineEnds.next[static_cast<size_t>(form)][kLineEnds.charClass[reader.current]]) !=
       LineEnd::None;) {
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
