// The reserved words of the assembler.
#pragma once

#include <array>
#include <cstdint>

#include "lex/token.h"

namespace asm180 {

struct KeywordEntry {
  char name[9];    // 8 characters, blank-padded, NUL-terminated for convenience
  TokenCode code;  // the token the word reads as
  uint8_t redefinable;
  uint16_t value;
  uint8_t level;
};

// 127 rows in load order: mnemonics, conditions and registers, directives, operator words.
extern const std::array<KeywordEntry, 127> KeywordTable;

// The names that --undocumented reserves as well, loaded after those: without the option they
// are ordinary symbols.
extern const std::array<KeywordEntry, 10> UndocumentedKeywordTable;

}  // namespace asm180
