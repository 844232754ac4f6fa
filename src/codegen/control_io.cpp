// Control transfer, input/output, the fixed opcodes and the HD64180 additions.
//
// In the grammars, r is A, B, C, D, E, H or L; rr is BC, DE, HL or SP; xy is IX or IY; cc is
// a condition (C as the carry condition); n, nn and e are expressions.
#include <cstdint>

#include "codegen/encoders.h"
#include "codegen/operands.h"

namespace asm180 {

namespace {

using enum TokenCode;

// JR and DJNZ: the target is parsed from the current token; the distance counts from the
// address after the instruction.
void emitRelative(Pass1& p, uint8_t opcode) {
  ExprResult target = p.parseOperand();
  p.emit({opcode, 0}, Field{FixupKind::Relative, 1, p.column()}, std::move(target));
}

// The flag register of IN F,(C) (--undocumented), read from its spelling: F is reserved
// nowhere, and a symbol F could not stand there.
bool isFlagOperand(const Token& t) {
  return (t.code == TokIdentifier || t.code == TokSymbol) &&
         t.name == SymbolName{'F', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
}

// IN F "," "(" C ")" | IN "(" C ")"      (--undocumented)
// The byte read sets the flags only: the register field is the one (HL) would have. Written in
// any case, like IN r,(C). The undocumented forms stay out of line, off the paths of the others.
[[gnu::noinline]] void inFlags(Pass1& p, StatementContext& ctx) {
  if (p.code() != TokLParen && !isFlagOperand(p.token())) {
    p.warn(MsgImproperElement);
    return;
  }
  if (p.code() != TokLParen) expectComma(p);
  closeMemoryOperand(p, readMemoryOperand(p, ctx, MemC));
  p.emit({0xED, 0x70});
}

// OUT "(" C ")" "," n      (--undocumented, n current)
// Only 0 has an encoding (the Z80 drives 0 where a register would go), so the value must be
// known here, where the statement's code is settled.
[[gnu::noinline]] void outZero(Pass1& p) {
  if (isRegisterToken(p.code()) || p.code() == TokLParen) {
    p.warn(MsgImproperElement);
    return;
  }
  ExprResult n = p.parseOperand();
  if (n.evaluated && n.value == 0) {
    p.emit({0xED, 0x71});
  } else {
    p.warn(MsgImproperElement);
    if (!n.evaluated) p.parser.discard(std::move(n));
  }
}

}  // namespace

// implied ::= op
void encodeImplied(Pass1& p, StatementContext&, const InstructionEntry& e) {
  p.definePendingLabels(true, false);
  p.emit({e.base});
  p.nextToken();
}

// edImplied ::= op
void encodeEdImplied(Pass1& p, StatementContext&, const InstructionEntry& e) {
  p.definePendingLabels(true, false);
  p.emit({0xED, e.base});
  p.nextToken();
}

// jump ::= op cc "," nn | op "(" ( HL | xy ) ")" | op nn      (no indirect form for CALL)
void encodeJumpCall(Pass1& p, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (isCondition(c)) {
    const auto opcode = static_cast<uint8_t>(e.pair + 8 * conditionNumber(c));
    expectComma(p);
    ExprResult nn = p.parseOperand();
    emitImmediateWordOp(p, std::move(nn), opcode, 0);
  } else if (c == TokLParen) {
    const MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemIndex);
    if (m.form == MemNone) return;
    // CALL has no indirect form; it is still written, with 00 for the missing opcode.
    if (e.indirect == 0) p.warn(MsgImproperElement);
    closeMemoryOperand(p, m);
    emitOpcode(p, e.indirect, registerInfo(m.inner).prefix);
  } else {
    ExprResult nn = p.parseOperand();
    emitImmediateWordOp(p, std::move(nn), e.base, 0);
  }
}

// relative ::= JR ( NZ | Z | NC | C ) "," e | JR e
void encodeRelativeJump(Pass1& p, StatementContext&) {
  beginInstruction(p);
  uint8_t opcode = 0x18;
  switch (p.code()) {
    case TokNZ: opcode = 0x20; break;
    case TokZ: opcode = 0x28; break;
    case TokNC: opcode = 0x30; break;
    case TokC: opcode = 0x38; break;
    default: break;  // PO, PE, P and M reach the expression parser, which rejects them
  }
  if (opcode != 0x18) expectComma(p);
  emitRelative(p, opcode);
}

// djnz ::= DJNZ e
void encodeDjnz(Pass1& p, StatementContext&) {
  beginInstruction(p);
  emitRelative(p, 0x10);
}

// return ::= RET [ cc ]
void encodeReturn(Pass1& p, StatementContext&) {
  beginInstruction(p);
  if (isCondition(p.code())) {
    emitOpcode(p, static_cast<uint8_t>(0xC0 + 8 * conditionNumber(p.code())), 0);
    p.nextToken();
  } else {
    emitOpcode(p, 0xC9, 0);
  }
}

// restart ::= RST n      (n one of 0, 8 ... 38H)
void encodeRestart(Pass1& p, StatementContext&) {
  beginInstruction(p);
  ExprResult n = p.parseOperand();
  p.emit({0xC7}, Field{FixupKind::Restart, 0, p.column()}, std::move(n));
}

// interruptMode ::= IM n      (n one of 0, 1, 2)
void encodeInterruptMode(Pass1& p, StatementContext&) {
  beginInstruction(p);
  ExprResult n = p.parseOperand();
  p.emit({0xED, 0}, Field{FixupKind::InterruptMode, 1, p.column()}, std::move(n));
}

// in ::= IN A "," "(" ( C | n ) ")" | IN r "," "(" C ")"
//      | IN F "," "(" C ")" | IN "(" C ")"      (--undocumented: the flags only)
void encodeIn(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (c == TokA) {
    expectComma(p);
    MemoryOperand m = readMemoryOperand(p, ctx, MemC | MemAddress);
    if (m.form == MemC) {
      closeMemoryOperand(p, m);
      p.emit({0xED, 0x78});
    } else {
      emitPortOp(p, std::move(m.value), 0xDB, 0, m.column);
      closeMemoryOperand(p, m);
    }
  } else if (isReg8(c)) {
    const auto opcode = static_cast<uint8_t>(0x40 + 8 * reg8Number(c));
    expectComma(p);
    closeMemoryOperand(p, readMemoryOperand(p, ctx, MemC));
    p.emit({0xED, opcode});
  } else if (p.undocumented) {
    inFlags(p, ctx);
  } else {
    p.warn(MsgImproperElement);
  }
}

// out ::= OUT "(" C ")" "," r | OUT "(" n ")" "," A
//       | OUT "(" C ")" "," n      (--undocumented: n known here, and 0)
void encodeOut(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  MemoryOperand m = readMemoryOperand(p, ctx, MemC | MemAddress);
  if (m.form == MemC) {
    closeMemoryOperand(p, m);
    expectToken(p, TokComma, MsgCommaExpected);
    const TokenCode source = p.code();
    if (isReg8(source)) {
      p.emit({0xED, static_cast<uint8_t>(0x41 + 8 * reg8Number(source))});
      p.nextToken();
    } else if (p.undocumented) {
      outZero(p);
    } else {
      p.warn(MsgImproperElement);
    }
  } else {
    emitPortOp(p, std::move(m.value), 0xD3, 0, m.column);
    closeMemoryOperand(p, m);
    expectToken(p, TokComma, MsgCommaExpected);
    expectToken(p, TokA, MsgImproperElement);
  }
}

// in0 ::= IN0 r "," "(" n ")"
void encodeIn0(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  if (!isReg8(p.code())) {
    p.warn(MsgImproperElement);
    return;
  }
  ctx.registerNumber = reg8Number(p.code());
  expectComma(p);
  MemoryOperand m = readMemoryOperand(p, ctx, MemAddress);
  emitPortOp(p, std::move(m.value), static_cast<uint8_t>(8 * ctx.registerNumber), 0xED, m.column);
  closeMemoryOperand(p, m);
}

// out0 ::= OUT0 "(" n ")" "," r
void encodeOut0(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  MemoryOperand m = readMemoryOperand(p, ctx, MemAddress);
  closeMemoryOperand(p, m);
  expectToken(p, TokComma, MsgCommaExpected);
  // A source that is no 8-bit register keeps the three bytes, with register field 0.
  uint8_t field = 0;
  if (isReg8(p.code())) {
    field = reg8Number(p.code());
    p.nextToken();
  } else {
    p.warn(MsgImproperElement);
  }
  emitPortOp(p, std::move(m.value), static_cast<uint8_t>(0x01 + 8 * field), 0xED, m.column);
}

// tstio ::= TSTIO n
void encodeTstio(Pass1& p, StatementContext&) {
  beginInstruction(p);
  ExprResult n = p.parseOperand();
  emitPortOp(p, std::move(n), 0x74, 0xED, p.column());
}

// tst ::= TST ( r | "(" HL ")" | n )
void encodeTst(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (isReg8(c)) {
    p.emit({0xED, static_cast<uint8_t>(0x04 + 8 * reg8Number(c))});
    p.nextToken();
  } else if (c == TokLParen) {
    closeMemoryOperand(p, readMemoryOperand(p, ctx, MemHL));
    p.emit({0xED, 0x34});
  } else {
    ExprResult n = p.parseOperand();
    emitPortOp(p, std::move(n), 0x64, 0xED, p.column());
  }
}

// mlt ::= MLT rr
void encodeMlt(Pass1& p, StatementContext&) {
  beginInstruction(p);
  if (!isPair(p.code())) {
    p.warn(MsgImproperElement);
    return;
  }
  p.emit({0xED, static_cast<uint8_t>(0x4C + 16 * pairNumber(p.code()))});
  p.nextToken();
}

}  // namespace asm180
