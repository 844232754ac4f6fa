// How the lines of a source end on this host: the one rule that the assembler's lexer, the
// listing's copy of the source, the macro phase and the line map all follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace asm180::host {

// Whether c is a line-end character; c may also be a vector of bytes, each compared (as
// findFirst in host/byte_scan.h takes it).
template <class Byte>
constexpr auto lineEndByte(Byte c) {
  return (c == 13) | (c == 10) | (c == 12);
}
constexpr bool isLineEndChar(uint8_t c) {
  return lineEndByte(c) != 0;
}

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
  // The form after c, when c goes on with `form` or (form None) starts a line end; else None.
  constexpr LineEnd after(LineEnd form, uint8_t c) const {
    return next[static_cast<size_t>(form)][charClass[c]];
  }
};
inline constexpr LineEndTable kLineEnds{};

}  // namespace asm180::host
