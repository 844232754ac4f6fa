// The steps every encoder shares: punctuation checks and the writers of an opcode with its
// immediate, displacement or word operand, known now or deferred to pass 2.
#include "codegen/operands.h"

#include <cstdint>

#include "asm/assembler_state.h"
#include "codegen/statement.h"
#include "expr/expression.h"
#include "expr/pass_file.h"
#include "lex/lexer.h"

namespace asm180 {

namespace {

uint8_t lowByte(int16_t value) {
  return static_cast<uint8_t>(static_cast<uint16_t>(value));
}
uint8_t highByte(int16_t value) {
  return static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

void emitPrefix(AssemblerState& st, uint8_t prefix) {
  if (prefix == 0) return;
  emitLiteral(st, {prefix});
  advanceLocation(st, 1);
}

// An opcode followed by one byte operand: literal when known (range warning first, the low
// byte used regardless), otherwise the deferred record that repeats the check in pass 2.
void emitByteOperand(AssemblerState& st, const StatementContext& ctx, uint8_t opcode,
                     uint8_t prefix, RecordType deferred, int16_t low, int16_t high,
                     Message message, uint8_t column) {
  emitPrefix(st, prefix);
  advanceLocation(st, 2);
  if (ctx.evaluated) {
    if (ctx.value < low || ctx.value > high) addDiagnostic(st, message, column);
    emitLiteral(st, {opcode, lowByte(ctx.value)});
  } else {
    emitRecord(st, deferred, {opcode});
  }
}

}  // namespace

void advanceLocation(AssemblerState& st, uint16_t count) {
  st.LocationCounter = static_cast<uint16_t>(st.LocationCounter + count);
}

void emitCode(AssemblerState& st, std::initializer_list<uint8_t> bytes) {
  emitLiteral(st, bytes);
  advanceLocation(st, static_cast<uint16_t>(bytes.size()));
}

void warn(AssemblerState& st, Message message) {
  addDiagnostic(st, message, st.columnCounter);
}

void expectComma(AssemblerState& st) {
  nextToken(st);
  if (st.token.code == TokComma)
    nextToken(st);
  else
    warn(st, MsgCommaExpected);
}

void expectToken(AssemblerState& st, uint8_t code, Message message) {
  if (st.token.code == code)
    nextToken(st);
  else
    warn(st, message);
}

void emitOpcode(AssemblerState& st, uint8_t opcode, uint8_t prefix) {
  emitPrefix(st, prefix);
  emitLiteral(st, {opcode});
  advanceLocation(st, 1);
}

void emitImmediateByteOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode, uint8_t prefix,
                         uint8_t column) {
  emitByteOperand(st, ctx, opcode, prefix, RecOpByte, -128, 255, MsgRangeByte, column);
}

void emitIndexedOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode, uint8_t prefix,
                   uint8_t column) {
  emitByteOperand(st, ctx, opcode, prefix, RecOpDisp, -128, 127, MsgRangeSignedByte, column);
}

void emitPortOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode, uint8_t prefix,
                uint8_t column) {
  emitByteOperand(st, ctx, opcode, prefix, RecOpPort, 0, 255, MsgRangeUnsignedByte, column);
}

void emitImmediateWordOp(AssemblerState& st, StatementContext& ctx, uint8_t opcode,
                         uint8_t prefix) {
  emitPrefix(st, prefix);
  advanceLocation(st, 3);
  if (ctx.evaluated)
    emitLiteral(st, {opcode, lowByte(ctx.value), highByte(ctx.value)});
  else
    emitRecord(st, RecOpWord, {opcode});
}

void parseOperand(AssemblerState& st, StatementContext& ctx) {
  ExprResult result = parseExpression(st);
  ctx.evaluated = result.evaluated;
  ctx.value = static_cast<int16_t>(result.value);
}

void parseSecondOperand(AssemblerState& st, StatementContext& ctx) {
  ExprResult result = parseExpression(st);
  ctx.evaluated2 = result.evaluated;
  ctx.value2 = static_cast<int16_t>(result.value);
}

}  // namespace asm180
