// What the directive handlers and the instruction encoders share within one statement, and
// the common steps of the encoders (the writers inline: every instruction goes through one).
#pragma once

#include <cstdint>

#include "codegen/pass1.h"

namespace asm180 {

struct StatementContext {
  SymbolRecord* operation = nullptr;  // record of the operation token at statement start
  int16_t itemCount = -1;             // data items placed so far
  uint8_t indexPrefix = 0;            // 0xDD or 0xFD while an indexed operand is encoded
  uint16_t registerNumber = 0;        // a register number saved from an earlier operand
};

// Reads the next token; if it is "," reads once more, else "comma expected" and the token
// stays.
void expectComma(Pass1& p);
// If the current token has the code, reads the next one; else the warning and the token stays.
void expectToken(Pass1& p, TokenCode code, Message message);
// The prefix (when not 0) and the opcode.
[[gnu::always_inline]] inline void emitOpcode(Pass1& p, uint8_t opcode, uint8_t prefix) {
  if (prefix != 0)
    p.emit({prefix, opcode});
  else
    p.emit({opcode});
}

// An opcode, after its prefix when there is one, followed by a one-byte field.
[[gnu::always_inline]] inline void emitByteField(Pass1& p, ExprResult&& value, uint8_t opcode,
                                                 uint8_t prefix, FixupKind kind, uint8_t column) {
  if (prefix != 0)
    p.emit({prefix, opcode, 0}, Field{kind, 2, column}, std::move(value));
  else
    p.emit({opcode, 0}, Field{kind, 1, column}, std::move(value));
}

// The prefix, the opcode and an 8-bit immediate, -128..255; a known value out of range is
// reported at `column`.
[[gnu::always_inline]] inline void emitImmediateByteOp(Pass1& p, ExprResult&& n, uint8_t opcode,
                                                       uint8_t prefix, uint8_t column) {
  emitByteField(p, std::move(n), opcode, prefix, FixupKind::Byte, column);
}

// The same with an index displacement, -128..127.
[[gnu::always_inline]] inline void emitIndexedOp(Pass1& p, ExprResult&& d, uint8_t opcode,
                                                 uint8_t prefix, uint8_t column) {
  emitByteField(p, std::move(d), opcode, prefix, FixupKind::Displacement, column);
}

// The same with a port number or HD64180 immediate, 0..255.
[[gnu::always_inline]] inline void emitPortOp(Pass1& p, ExprResult&& n, uint8_t opcode,
                                              uint8_t prefix, uint8_t column) {
  emitByteField(p, std::move(n), opcode, prefix, FixupKind::Port, column);
}

// The prefix, the opcode and a 16-bit operand, low byte first; no check.
[[gnu::always_inline]] inline void emitImmediateWordOp(Pass1& p, ExprResult&& nn, uint8_t opcode,
                                                       uint8_t prefix) {
  if (prefix != 0)
    p.emit({prefix, opcode, 0, 0}, Field{FixupKind::WordLoHi, 2}, std::move(nn));
  else
    p.emit({opcode, 0, 0}, Field{FixupKind::WordLoHi, 1}, std::move(nn));
}

}  // namespace asm180
