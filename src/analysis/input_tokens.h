// The tokens of the assembler's input as pass 1 reads them, each with what the run made of
// it: the kinds an editor colours (instructions, directives, registers, the symbols by their
// kind, numbers, strings, comments). The input is read again with the assembler's own lexer,
// after the run and only when asked, so that the run itself does nothing more for it.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/analysis.h"

namespace asm180::analysis {

enum class TokenKind : uint8_t {
  Instruction,
  Directive,
  Register,  // a register or a condition
  Operator,  // a word: MOD, SHL, SHR, NOT, AND, OR, XOR in an expression
  Label,
  Equate,
  Set,
  Segment,
  Number,
  String,  // a string or a character constant
  Comment,
};

struct InputToken {
  uint32_t line = 0;  // of the input, from 1
  uint16_t column = 0;
  uint16_t endColumn = 0;  // after its last character, on its line
  TokenKind kind = TokenKind::Comment;
};

// In the order of the input. A token the assembler cannot place (past column 255, or after a
// string that runs over a line end on the same line) is left out, and so is a name that no
// statement defines.
std::vector<InputToken> inputTokens(const Analysis& analysis);

}  // namespace asm180::analysis
