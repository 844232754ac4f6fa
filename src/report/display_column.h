// Display columns, as GCC writes them with -fdiagnostics-column-unit=display and Emacs reads
// them by default: a tab goes on to the next multiple of 8, a character of UTF-8 takes the
// width a terminal gives it (two for a wide one, none for a combining mark), and a byte that
// is no part of a character of UTF-8 takes one.
#pragma once

#include <cstdint>
#include <string_view>

namespace asm180::report {

// The display column of the byte at byteColumn (from 1; 0: none) of a line whose text is
// `line`. A byte inside a character has the column of the character; bytes past the text
// take one column each.
uint32_t displayColumn(std::string_view line, uint32_t byteColumn);

}  // namespace asm180::report
