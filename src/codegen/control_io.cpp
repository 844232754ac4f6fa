// Control transfer, input/output, the fixed opcodes and the HD64180 additions.
#include <cstdint>

#include "asm/assembler_state.h"
#include "codegen/encoders.h"
#include "codegen/operands.h"
#include "codegen/statement.h"
#include "expr/expression.h"
#include "expr/pass_file.h"
#include "lex/lexer.h"

namespace asm180 {

namespace {

uint8_t code(const AssemblerState& st) {
  return st.token.code;
}
uint8_t low(int16_t value) {
  return static_cast<uint8_t>(static_cast<uint16_t>(value));
}

// JR and DJNZ: the target is parsed from the current token; the distance counts from the
// address after the instruction.
void emitRelative(AssemblerState& st, StatementContext& ctx, uint8_t opcode) {
  parseOperand(st, ctx);
  advanceLocation(st, 2);
  if (ctx.evaluated) {
    const auto distance = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint16_t>(ctx.value) - st.LocationCounter));
    if (distance < -128 || distance > 127) warn(st, MsgRangeSignedByte);
    emitLiteral(st, {opcode, low(distance)});
  } else {
    emitRecord(st, RecRelative, {opcode});
  }
}

}  // namespace

void encodeImplied(AssemblerState& st, StatementContext&, const InstructionEntry& e) {
  definePendingLabels(st, true, false);
  emitCode(st, {e.base});
  nextToken(st);
}

void encodeEdImplied(AssemblerState& st, StatementContext&, const InstructionEntry& e) {
  definePendingLabels(st, true, false);
  emitCode(st, {0xED, e.base});
  nextToken(st);
}

void encodeJumpCall(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (isCondition(c)) {
    const auto opcode = static_cast<uint8_t>(e.pair + 8 * conditionNumber(c));
    expectComma(st);
    parseOperand(st, ctx);
    emitImmediateWordOp(st, ctx, opcode, 0);
  } else if (c == TokLParen) {
    nextToken(st);
    const uint8_t inner = code(st);
    if (inner != TokHL && !isIndex(inner)) {
      warn(st, MsgImproperElement);
      return;
    }
    // CALL has no indirect form; it is still written, with 00 for the missing opcode.
    if (e.indirect == 0) warn(st, MsgImproperElement);
    nextToken(st);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    emitOpcode(st, e.indirect, registerInfo(inner).prefix);
  } else {
    parseOperand(st, ctx);
    emitImmediateWordOp(st, ctx, e.base, 0);
  }
}

void encodeRelativeJump(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  uint8_t opcode = 0x18;
  switch (code(st)) {
    case TokNZ: opcode = 0x20; break;
    case TokZ: opcode = 0x28; break;
    case TokNC: opcode = 0x30; break;
    case TokC: opcode = 0x38; break;
    default: break;  // PO, PE, P and M reach the expression parser, which rejects them
  }
  if (opcode != 0x18) expectComma(st);
  emitRelative(st, ctx, opcode);
}

void encodeDjnz(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  emitRelative(st, ctx, 0x10);
}

void encodeReturn(AssemblerState& st, StatementContext&) {
  beginInstruction(st);
  if (isCondition(code(st))) {
    emitOpcode(st, static_cast<uint8_t>(0xC0 + 8 * conditionNumber(code(st))), 0);
    nextToken(st);
  } else {
    emitOpcode(st, 0xC9, 0);
  }
}

void encodeRestart(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  parseOperand(st, ctx);
  advanceLocation(st, 1);
  if (ctx.evaluated) {
    const auto v = static_cast<uint16_t>(ctx.value);
    if (v >= 64 || (v & 7) != 0) warn(st, MsgOutOfRange);
    emitLiteral(st, {static_cast<uint8_t>(0xC7 + (v & 0x38))});
  } else {
    emitRecord(st, RecRestart, {0xC7});
  }
}

void encodeInterruptMode(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  parseOperand(st, ctx);
  advanceLocation(st, 2);
  if (ctx.evaluated) {
    uint8_t mode = 0x46;
    switch (ctx.value) {
      case 0: break;
      case 1: mode = 0x56; break;
      case 2: mode = 0x5E; break;
      default: warn(st, MsgRange1To7); break;
    }
    emitLiteral(st, {0xED, mode});
  } else {
    emitRecord(st, RecInterruptMode);
  }
}

void encodeIn(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (c == TokA) {
    expectComma(st);
    expectToken(st, TokLParen, MsgImproperElement);
    if (code(st) == TokC) {
      nextToken(st);
      emitCode(st, {0xED, 0x78});
    } else {
      parseOperand(st, ctx);
      emitPortOp(st, ctx, 0xDB, 0, st.columnCounter);
    }
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
  } else if (isReg8(c)) {
    const auto opcode = static_cast<uint8_t>(0x40 + 8 * reg8Number(c));
    expectComma(st);
    expectToken(st, TokLParen, MsgImproperElement);
    expectToken(st, TokC, MsgImproperElement);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    emitCode(st, {0xED, opcode});
  } else {
    warn(st, MsgImproperElement);
  }
}

void encodeOut(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  expectToken(st, TokLParen, MsgImproperElement);
  if (code(st) == TokC) {
    nextToken(st);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    expectToken(st, TokComma, MsgCommaExpected);
    if (isReg8(code(st))) {
      emitCode(st, {0xED, static_cast<uint8_t>(0x41 + 8 * reg8Number(code(st)))});
      nextToken(st);
    } else {
      warn(st, MsgImproperElement);
    }
  } else {
    parseOperand(st, ctx);
    emitPortOp(st, ctx, 0xD3, 0, st.columnCounter);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    expectToken(st, TokComma, MsgCommaExpected);
    expectToken(st, TokA, MsgImproperElement);
  }
}

void encodeIn0(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  if (!isReg8(code(st))) {
    warn(st, MsgImproperElement);
    return;
  }
  ctx.registerNumber = reg8Number(code(st));
  expectComma(st);
  expectToken(st, TokLParen, MsgImproperElement);
  parseOperand(st, ctx);
  emitPortOp(st, ctx, static_cast<uint8_t>(8 * ctx.registerNumber), 0xED, st.columnCounter);
  expectToken(st, TokRParen, MsgUnmatchedParenthesis);
}

void encodeOut0(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  expectToken(st, TokLParen, MsgImproperElement);
  parseOperand(st, ctx);
  const uint8_t portColumn = st.columnCounter;
  expectToken(st, TokRParen, MsgUnmatchedParenthesis);
  expectToken(st, TokComma, MsgCommaExpected);
  // A source that is no 8-bit register keeps the three bytes, with register field 0.
  uint8_t field = 0;
  if (isReg8(code(st))) {
    field = reg8Number(code(st));
    nextToken(st);
  } else {
    warn(st, MsgImproperElement);
  }
  emitPortOp(st, ctx, static_cast<uint8_t>(0x01 + 8 * field), 0xED, portColumn);
}

void encodeTstio(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  parseOperand(st, ctx);
  emitPortOp(st, ctx, 0x74, 0xED, st.columnCounter);
}

void encodeTst(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (isReg8(c)) {
    emitCode(st, {0xED, static_cast<uint8_t>(0x04 + 8 * reg8Number(c))});
    nextToken(st);
  } else if (c == TokLParen) {
    nextToken(st);
    expectToken(st, TokHL, MsgImproperElement);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    emitCode(st, {0xED, 0x34});
  } else {
    parseOperand(st, ctx);
    emitPortOp(st, ctx, 0x64, 0xED, st.columnCounter);
  }
}

void encodeMlt(AssemblerState& st, StatementContext&) {
  beginInstruction(st);
  if (!isPair(code(st))) {
    warn(st, MsgImproperElement);
    return;
  }
  emitCode(st, {0xED, static_cast<uint8_t>(0x4C + 16 * pairNumber(code(st)))});
  nextToken(st);
}

}  // namespace asm180
