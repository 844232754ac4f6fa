// The steps every encoder shares: punctuation checks and the writers of an opcode with its
// immediate, displacement or word operand, known now or deferred to pass 2.
#include <cstdint>

#include "codegen/statement.h"

namespace asm180 {

namespace {

// An opcode, after its prefix when there is one, followed by a one-byte field.
void emitByteField(Pass1& p, ExprResult&& value, uint8_t opcode, uint8_t prefix, FixupKind kind,
                   uint8_t column) {
  if (prefix != 0)
    p.emit({prefix, opcode, 0}, Field{kind, 2, column}, std::move(value));
  else
    p.emit({opcode, 0}, Field{kind, 1, column}, std::move(value));
}

}  // namespace

void expectComma(Pass1& p) {
  p.nextToken();
  if (p.code() == TokenCode::TokComma)
    p.nextToken();
  else
    p.warn(MsgCommaExpected);
}

void expectToken(Pass1& p, TokenCode code, Message message) {
  if (p.code() == code)
    p.nextToken();
  else
    p.warn(message);
}

void emitOpcode(Pass1& p, uint8_t opcode, uint8_t prefix) {
  if (prefix != 0)
    p.emit({prefix, opcode});
  else
    p.emit({opcode});
}

void emitImmediateByteOp(Pass1& p, ExprResult&& n, uint8_t opcode, uint8_t prefix, uint8_t column) {
  emitByteField(p, std::move(n), opcode, prefix, FixupKind::Byte, column);
}

void emitIndexedOp(Pass1& p, ExprResult&& d, uint8_t opcode, uint8_t prefix, uint8_t column) {
  emitByteField(p, std::move(d), opcode, prefix, FixupKind::Displacement, column);
}

void emitPortOp(Pass1& p, ExprResult&& n, uint8_t opcode, uint8_t prefix, uint8_t column) {
  emitByteField(p, std::move(n), opcode, prefix, FixupKind::Port, column);
}

void emitImmediateWordOp(Pass1& p, ExprResult&& nn, uint8_t opcode, uint8_t prefix) {
  if (prefix != 0)
    p.emit({prefix, opcode, 0, 0}, Field{FixupKind::WordLoHi, 2}, std::move(nn));
  else
    p.emit({opcode, 0, 0}, Field{FixupKind::WordLoHi, 1}, std::move(nn));
}

}  // namespace asm180
