// The block-buffered source reader and the lexer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"
#include "lex/symbol_table.h"

namespace asm180 {

struct AssemblerState;

constexpr size_t kSourceBlockSize = 8192;

struct SourceReader {
  std::unique_ptr<host::File> file;
  std::array<uint8_t, kSourceBlockSize> buffer{};
  size_t position = 0;  // next unread byte
  size_t last = 0;      // number of valid bytes in the buffer
  bool endOfFile = false;
  uint8_t current = 0;  // the current character
  std::string digits;   // digit string of the number being read, kept to avoid reallocation
};

struct Token {
  SymbolName name{};       // for a name: 8 characters, upper case, blank-padded
  uint8_t nameLength = 0;  // 8 for a name; 0 once an operator character emptied it
  uint8_t kind = 0;        // kind of the symbol record found for a name
  uint8_t code = 0;        // TokenCode
  uint16_t value = 0;      // number or character constant; length of a string
  SymbolRecord* symbol = nullptr;
  uint8_t column = 0;      // column of the token's first character
  std::string text;        // the contents of a string token
};

// Rewinds the input to its start with an empty buffer; the next readChar reads a fresh block.
// In pass 1 that first readChar leaves columnCounter at 0.
void resetSourceReader(AssemblerState& st);
// Makes the next input character current (26 for ever after the end of the input).
void readChar(AssemblerState& st);
void scanToken(AssemblerState& st);
void nextToken(AssemblerState& st);
void skipToEndOfLine(AssemblerState& st);
// Looks the current token's name up with insertion and sets its kind, code and symbol
// (also used when the statement dispatcher rewrites an operator word as a mnemonic).
void lookupCurrentName(AssemblerState& st);

}  // namespace asm180
