// The words of the language as a program beside the editor offers and checks them: the
// reserved words of the assembler and the built-ins of the macro phase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace asm180::analysis {

enum class WordKind : uint8_t {
  Instruction,  // a mnemonic
  Register,
  Condition,  // C is a register and a condition: it is listed as a register
  Directive,
  Operator,  // AND, OR, NOT, XOR, MOD, SHL, SHR
};

struct ReservedWord {
  std::string name;  // upper case, as the table holds it
  WordKind kind;
};

// The reserved words in the order of the keyword table: the instructions only of the machine
// level, and with --undocumented the names it reserves too.
std::vector<ReservedWord> reservedWords(int16_t machineLevel, bool undocumented);

// Whether a name, folded as the lexer folds it (upper case, 8 characters), is a reserved word.
bool isReservedWord(std::string_view name, bool undocumented);

// The built-in macros of the macro phase, in lower case.
std::vector<std::string_view> builtinMacroNames();

// A name the assembler reads as a name: a letter, "_" or ".", then letters, digits, "_" or ".".
bool isAssemblerName(std::string_view name);

// A name as the symbol table holds it: upper case, its first 8 characters.
std::string foldedName(std::string_view name);

// Whether a diagnostic's text is that of a displacement beyond -128 to +127: on a JR, the
// target is too far for it.
bool isDisplacementRange(std::string_view text);

}  // namespace asm180::analysis
