// What the directive handlers and the instruction encoders share within one statement.
#pragma once

#include <cstdint>

#include "asm/diagnostics.h"

namespace asm180 {

struct AssemblerState;
struct SymbolRecord;

struct StatementContext {
  SymbolRecord* operation = nullptr;  // record of the operation token at statement start
  int16_t itemCount = -1;             // data items placed so far
  int16_t value = 0;                  // last operand expression
  bool evaluated = false;
  int16_t value2 = 0;  // second expression (LD (IX+d),n and BIT b,(IX+d))
  bool evaluated2 = false;
  uint8_t indexPrefix = 0;  // 0xDD or 0xFD while an indexed operand is encoded
  uint16_t registerNumber = 0;
};

// Common steps of the encoders and directives.
// Reads the next token; if it is "," reads once more, else warning 19 and the token stays.
void expectComma(AssemblerState& st);
// If the current token has the code, reads the next one; else the warning and the token stays.
void expectToken(AssemblerState& st, uint8_t code, Message message);
void emitOpcode(AssemblerState& st, uint8_t opcode, uint8_t prefix);
void emitImmediateByteOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode,
                         uint8_t prefix, uint8_t column);
void emitIndexedOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode, uint8_t prefix,
                   uint8_t column);
void emitImmediateWordOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode,
                         uint8_t prefix);

}  // namespace asm180
