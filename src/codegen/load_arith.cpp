// Loads, exchanges, stack, arithmetic, rotates and bit operations.
//
// In the grammars, r is A, B, C, D, E, H or L; rr is BC, DE, HL or SP; xy is IX or IY; "(xy+d)"
// is the indexed operand (the sign starts the displacement d); n, nn and b are expressions;
// half is IXH, IXL, IYH or IYL, which only --undocumented reserves.
#include <cstdint>

#include "codegen/encoders.h"
#include "codegen/operands.h"

namespace asm180 {

namespace {

using enum TokenCode;

uint8_t pairOpcode(uint8_t base, TokenCode code) {
  return static_cast<uint8_t>(base + 16 * pairNumber(code));
}

// The opcode with the current half of IX or IY in its register field (at bit `shift`), after
// the prefix of its index register; the half is passed over. Out of line, so that the paths
// of the plain registers stay as short as they were.
[[gnu::noinline]] void emitWithHalf(Pass1& p, uint8_t opcode, unsigned shift) {
  const TokenCode half = p.code();
  emitOpcode(p, static_cast<uint8_t>(opcode + (halfField(half) << shift)), halfPrefix(half));
  p.nextToken();
}

// A prefix, an opcode and a displacement in one piece.
void emitPrefixDisp(Pass1& p, const StatementContext& ctx, uint8_t opcode, MemoryOperand&& d) {
  p.emit({ctx.indexPrefix, opcode, 0}, Field{FixupKind::Displacement, 2, d.column},
         std::move(d.value));
}

// LD (xy+d) "," ( r | n )
// With "," read: a register, or the immediate n (an 8-bit field after the displacement).
void loadToIndexed(Pass1& p, StatementContext& ctx, MemoryOperand&& d) {
  const uint8_t prefix = ctx.indexPrefix;
  if (isReg8(p.code())) {
    emitIndexedOp(p, std::move(d.value), static_cast<uint8_t>(0x70 + reg8Number(p.code())), prefix,
                  d.column);
    p.nextToken();
    return;
  }
  ExprResult n = p.parseOperand();
  p.emit({prefix, 0x36, 0, 0}, Field{FixupKind::Displacement, 2, d.column}, std::move(d.value),
         Field{FixupKind::Byte, 3, p.column()}, std::move(n));
}

// LD "(" nn ")" "," ( A | HL | BC | DE | SP | xy )
// With nn parsed: the source register chooses the opcode.
void loadToAddress(Pass1& p, ExprResult&& nn) {
  const TokenCode c = p.code();
  if (c == TokA) {
    emitImmediateWordOp(p, std::move(nn), 0x32, 0);
  } else if (c == TokHL) {
    emitImmediateWordOp(p, std::move(nn), 0x22, 0);
  } else if (isPair(c)) {
    emitImmediateWordOp(p, std::move(nn), pairOpcode(0x43, c), 0xED);
  } else if (isIndex(c)) {
    emitImmediateWordOp(p, std::move(nn), 0x22, registerInfo(c).prefix);
  } else {
    p.warn(MsgImproperElement);
    if (!nn.evaluated) p.parser.discard(std::move(nn));
    return;
  }
  p.nextToken();
}

// LD "(" HL ")" "," ( r | n )
//  | LD "(" xy+d ")" "," ( r | n )
//  | LD "(" ( BC | DE ) ")" "," A
//  | LD "(" nn ")" "," ( A | HL | BC | DE | SP | xy )
void loadIndirectDestination(Pass1& p, StatementContext& ctx) {
  MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemBC | MemDE | MemIndexed | MemAddress);
  closeMemoryOperand(p, m);
  expectToken(p, TokComma, MsgCommaExpected);
  switch (m.form) {
    case MemHL:
      if (isReg8(p.code())) {
        emitOpcode(p, static_cast<uint8_t>(0x70 + reg8Number(p.code())), 0);
        p.nextToken();
      } else {
        ExprResult n = p.parseOperand();
        emitImmediateByteOp(p, std::move(n), 0x36, 0, p.column());
      }
      return;
    case MemIndexed: return loadToIndexed(p, ctx, std::move(m));
    case MemBC:
    case MemDE:
      expectToken(p, TokA, MsgImproperElement);
      emitOpcode(p, m.form == MemBC ? 0x02 : 0x12, 0);
      return;
    default: return loadToAddress(p, std::move(m.value));
  }
}

// LD A "," ( r | half | "(" ( HL | BC | DE | xy+d | nn ) ")" | R | I | n )
void loadAccumulator(Pass1& p, StatementContext& ctx) {
  expectComma(p);
  const TokenCode c = p.code();
  if (isReg8(c)) {
    emitOpcode(p, static_cast<uint8_t>(0x78 + reg8Number(c)), 0);
    p.nextToken();
  } else if (c == TokLParen) {
    MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemBC | MemDE | MemIndexed | MemAddress);
    closeMemoryOperand(p, m);
    if (m.form == MemIndexed)
      emitIndexedOp(p, std::move(m.value), 0x7E, ctx.indexPrefix, m.column);
    else if (m.form == MemAddress)
      emitImmediateWordOp(p, std::move(m.value), 0x3A, 0);
    else
      emitOpcode(p, m.form == MemHL ? 0x7E : m.form == MemBC ? 0x0A : 0x1A, 0);
  } else if (c == TokR || c == TokI) {
    emitOpcode(p, c == TokR ? 0x5F : 0x57, 0xED);
    p.nextToken();
  } else if (isIndexHalf(c)) {
    emitWithHalf(p, 0x78, 0);
  } else {
    ExprResult n = p.parseOperand();
    emitImmediateByteOp(p, std::move(n), 0x3E, 0, p.column());
  }
}

// LD r "," ( r | half | "(" ( HL | xy+d ) ")" | n )    (r other than A; a half not after H or L)
void loadRegister(Pass1& p, StatementContext& ctx) {
  ctx.registerNumber = reg8Number(p.code());
  const uint8_t row = static_cast<uint8_t>(8 * ctx.registerNumber);
  expectComma(p);
  const TokenCode c = p.code();
  if (isReg8(c)) {
    emitOpcode(p, static_cast<uint8_t>(0x40 + row + reg8Number(c)), 0);
    p.nextToken();
  } else if (c == TokLParen) {
    MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemIndexed);
    if (m.form == MemNone) return;
    closeMemoryOperand(p, m);
    if (m.form == MemHL)
      emitOpcode(p, static_cast<uint8_t>(0x46 + row), 0);
    else
      emitIndexedOp(p, std::move(m.value), static_cast<uint8_t>(0x46 + row), ctx.indexPrefix,
                    m.column);
  } else if (isIndexHalf(c)) {
    // Under the prefix the field of H or L is the half itself: LD H,IXH has no encoding.
    if (ctx.registerNumber == 4 || ctx.registerNumber == 5)
      p.warn(MsgImproperElement);
    else
      emitWithHalf(p, static_cast<uint8_t>(0x40 + row), 0);
  } else {
    ExprResult n = p.parseOperand();
    emitImmediateByteOp(p, std::move(n), static_cast<uint8_t>(0x06 + row), 0, p.column());
  }
}

// LD half "," ( r | half | n )    (r not H or L; the second half of the same index register)
[[gnu::noinline]] void loadIndexHalf(Pass1& p) {
  const TokenCode destination = p.code();
  const uint8_t prefix = halfPrefix(destination);
  const auto row = static_cast<uint8_t>(8 * halfField(destination));
  expectComma(p);
  const TokenCode c = p.code();
  if (isReg8(c) && c != TokH && c != TokL) {
    emitOpcode(p, static_cast<uint8_t>(0x40 + row + reg8Number(c)), prefix);
    p.nextToken();
  } else if (isIndexHalf(c) && halfPrefix(c) == prefix) {
    emitWithHalf(p, static_cast<uint8_t>(0x40 + row), 0);
  } else if (isReg8(c) || isIndexHalf(c) || c == TokLParen) {
    // Under the prefix H and L are the halves, an instruction has one prefix, and a half has
    // no memory operand.
    p.warn(MsgImproperElement);
  } else {
    ExprResult n = p.parseOperand();
    emitImmediateByteOp(p, std::move(n), static_cast<uint8_t>(0x06 + row), prefix, p.column());
  }
}

// LD SP "," ( HL | xy | "(" nn ")" | nn )
void loadStackPointer(Pass1& p, StatementContext& ctx) {
  expectComma(p);
  const TokenCode c = p.code();
  if (c == TokHL || isIndex(c)) {
    emitOpcode(p, 0xF9, registerInfo(c).prefix);
    p.nextToken();
  } else if (c == TokLParen) {
    MemoryOperand m = readMemoryOperand(p, ctx, MemAddress);
    closeMemoryOperand(p, m);
    emitImmediateWordOp(p, std::move(m.value), 0x7B, 0xED);
  } else {
    ExprResult nn = p.parseOperand();
    emitImmediateWordOp(p, std::move(nn), 0x31, 0);
  }
}

// The source of a word register's load: nn, or the nn of "(" nn ")".
ExprResult readWordSource(Pass1& p, StatementContext& ctx, bool fromMemory) {
  if (!fromMemory) return p.parseOperand();
  MemoryOperand m = readMemoryOperand(p, ctx, MemAddress);
  closeMemoryOperand(p, m);
  return std::move(m.value);
}

// LD ( BC | DE | HL | xy ) "," ( "(" nn ")" | nn )
void loadWordRegister(Pass1& p, StatementContext& ctx) {
  const TokenCode destination = p.code();
  expectComma(p);
  const bool fromMemory = p.code() == TokLParen;
  ExprResult nn = readWordSource(p, ctx, fromMemory);
  const uint8_t prefix = registerInfo(destination).prefix;
  if (destination == TokBC || destination == TokDE) {
    if (fromMemory)
      emitImmediateWordOp(p, std::move(nn), pairOpcode(0x4B, destination), 0xED);
    else
      emitImmediateWordOp(p, std::move(nn), pairOpcode(0x01, destination), 0);
  } else {
    emitImmediateWordOp(p, std::move(nn), fromMemory ? 0x2A : 0x21, prefix);
  }
}

// "(" ( HL | xy+d ) ")"   (the "(" current)
// The memory operand of the A forms and the single-operand forms. Returns false, with
// "improper element in expression", when neither follows.
bool indirectOperand(Pass1& p, StatementContext& ctx, uint8_t hlOpcode) {
  MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemIndexed);
  if (m.form == MemNone) return false;
  closeMemoryOperand(p, m);
  if (m.form == MemHL)
    emitOpcode(p, hlOpcode, 0);
  else
    emitPrefixDisp(p, ctx, hlOpcode, std::move(m));
  return true;
}

}  // namespace

// load ::= LD "(" ... | LD A "," ... | LD r "," ... | LD ( I | R ) "," A
//        | LD SP "," ... | LD ( BC | DE | HL | xy ) "," ... | LD half "," ...
void encodeLoad(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (c == TokLParen) {
    loadIndirectDestination(p, ctx);
  } else if (c == TokA) {
    loadAccumulator(p, ctx);
  } else if (isReg8(c)) {
    loadRegister(p, ctx);
  } else if (c == TokI || c == TokR) {
    expectComma(p);
    expectToken(p, TokA, MsgImproperElement);
    emitOpcode(p, c == TokI ? 0x47 : 0x4F, 0xED);
  } else if (c == TokSP) {
    loadStackPointer(p, ctx);
  } else if (c == TokBC || c == TokDE || c == TokHL || isIndex(c)) {
    loadWordRegister(p, ctx);
  } else if (isIndexHalf(c)) {
    loadIndexHalf(p);
  } else {
    p.warn(MsgImproperElement);
  }
}

// exchange ::= EX AF "," AF "'" | EX "(" SP ")" "," ( HL | xy ) | EX DE "," HL
void encodeExchange(Pass1& p, StatementContext& ctx) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (c == TokAF) {
    expectComma(p);
    if (p.code() == TokAF) {
      // The apostrophe of AF' is no token: it must be the very next source character.
      if (p.lexer.currentChar() == '\'')
        p.lexer.readChar();
      else
        p.warn(MsgImproperElement);
      p.nextToken();
    } else {
      p.warn(MsgImproperElement);
    }
    emitOpcode(p, 0x08, 0);
  } else if (c == TokLParen) {
    closeMemoryOperand(p, readMemoryOperand(p, ctx, MemSP));
    expectToken(p, TokComma, MsgCommaExpected);
    if (p.code() == TokHL || isIndex(p.code())) {
      emitOpcode(p, 0xE3, registerInfo(p.code()).prefix);
      p.nextToken();
    } else {
      p.warn(MsgImproperElement);
    }
  } else if (c == TokDE) {
    expectComma(p);
    expectToken(p, TokHL, MsgImproperElement);
    emitOpcode(p, 0xEB, 0);
  } else {
    p.warn(MsgImproperElement);
  }
}

// stack ::= ( PUSH | POP ) ( BC | DE | HL | AF | xy )
void encodePushPop(Pass1& p, StatementContext&, const InstructionEntry& e) {
  beginInstruction(p);
  const RegisterInfo reg = registerInfo(p.code());
  if (reg.stackPair >= 0) {
    emitOpcode(p, static_cast<uint8_t>(e.pair + 16 * reg.stackPair), 0);
  } else if (reg.prefix != 0) {
    p.emit({reg.prefix, e.base});
  } else {
    p.warn(MsgImproperElement);
    return;
  }
  p.nextToken();
}

// arith ::= op A "," ( r | half | "(" ( HL | xy+d ) ")" | n )
//         | op HL "," rr
//         | op xy "," ( BC | DE | SP | xy )      (the same xy; ADD only)
void encodeAccumulatorArith(Pass1& p, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (c == TokA) {
    expectComma(p);
    const TokenCode src = p.code();
    if (isReg8(src)) {
      emitOpcode(p, static_cast<uint8_t>(e.base + reg8Number(src)), 0);
      p.nextToken();
    } else if (src == TokLParen) {
      indirectOperand(p, ctx, e.indirect);
    } else if (isIndexHalf(src)) {
      emitWithHalf(p, e.base, 0);
    } else {
      ExprResult n = p.parseOperand();
      emitImmediateByteOp(p, std::move(n), e.immediate, 0, p.column());
    }
  } else if (c == TokHL) {
    expectComma(p);
    if (isPair(p.code())) {
      emitOpcode(p, pairOpcode(e.pair, p.code()), e.pairPrefix);
      p.nextToken();
    } else {
      p.warn(MsgImproperElement);
    }
  } else if (isIndex(c)) {
    ctx.indexPrefix = registerInfo(c).prefix;
    // Only ADD has the index forms; ADC and SBC are still encoded from their own pair base.
    if (e.pair != 0x09) p.warn(MsgImproperElement);
    expectComma(p);
    const TokenCode src = p.code();
    if (src == TokBC || src == TokDE || src == TokSP) {
      emitOpcode(p, pairOpcode(e.pair, src), ctx.indexPrefix);
      p.nextToken();
    } else if (src == c) {
      emitOpcode(p, static_cast<uint8_t>(e.pair + 0x20), ctx.indexPrefix);
      p.nextToken();
    } else {
      p.warn(MsgImproperElement);
    }
  } else {
    p.warn(MsgImproperElement);
  }
}

// single ::= op ( r | half | "(" ( HL | xy+d ) ")" | rr | xy | n )
// The accumulator is not written. Every mnemonic of the family is tried with every form: a
// form the mnemonic lacks is reported and written with 0 for its missing opcode. A register
// that fits no form of INC or DEC (AF, I, R, a condition) starts no immediate either: it is
// reported and nothing is written.
void encodeSingleOperand(Pass1& p, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(p);
  const TokenCode c = p.code();
  if (isReg8(c)) {
    // INC and DEC place the register in bits 3..5, the others in bits 0..2.
    const uint8_t r = reg8Number(c);
    emitOpcode(p, static_cast<uint8_t>(e.base + ((e.base & 7) == 0 ? r : 8 * r)), 0);
    const uint8_t registerColumn = p.token().column;
    p.nextToken();
    // SUB A,n as other assemblers take it: the operand after the A is left over.
    if (c == TokA && p.code() == TokComma && e.immediate != 0)
      p.diagnostics.hint(HintKind::ImpliedAccumulator, MsgUnnecessaryExpressions, registerColumn,
                         p.token().column);
  } else if (c == TokLParen) {
    indirectOperand(p, ctx, e.indirect);
  } else if (isPair(c)) {
    if (e.pair == 0) p.warn(MsgImproperElement);
    emitOpcode(p, pairOpcode(e.pair, c), 0);
    p.nextToken();
  } else if (isIndex(c)) {
    if (e.pair == 0) p.warn(MsgImproperElement);
    emitOpcode(p, static_cast<uint8_t>(e.pair + 0x20), registerInfo(c).prefix);
    p.nextToken();
  } else if (isIndexHalf(c)) {
    emitWithHalf(p, e.base, (e.base & 7) == 0 ? 0 : 3);
  } else if (e.immediate == 0 && isRegisterToken(c)) {
    p.warn(MsgImproperElement);
  } else {
    if (e.immediate == 0) p.warn(MsgImproperElement);
    ExprResult n = p.parseOperand();
    emitImmediateByteOp(p, std::move(n), e.immediate, 0, p.column());
  }
}

// rotate ::= op ( r | "(" ( HL | xy+d ) ")" )
void encodeRotate(Pass1& p, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(p);
  const TokenCode c = p.code();
  const uint8_t memory = static_cast<uint8_t>(e.base + 6);
  if (isReg8(c)) {
    p.emit({0xCB, static_cast<uint8_t>(e.base + reg8Number(c))});
    p.nextToken();
  } else if (c == TokLParen) {
    MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemIndexed);
    closeMemoryOperand(p, m);
    if (m.form == MemHL)
      p.emit({0xCB, memory});
    else if (m.form == MemIndexed)
      p.emit({ctx.indexPrefix, 0xCB, 0, memory}, Field{FixupKind::Displacement, 2, m.column},
             std::move(m.value));
  } else {
    p.warn(MsgImproperElement);
  }
}

// bit ::= op b "," ( r | "(" ( HL | xy+d ) ")" )
void encodeBitOp(Pass1& p, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(p);
  ExprResult bit = p.parseOperand();
  const Field bitField{FixupKind::BitNumber, 1, p.column()};
  expectToken(p, TokComma, MsgCommaExpected);

  auto reject = [&] {
    p.warn(MsgImproperElement);
    if (!bit.evaluated) p.parser.discard(std::move(bit));
  };

  const TokenCode c = p.code();
  if (isReg8(c)) {
    p.emit({0xCB, static_cast<uint8_t>(e.base + reg8Number(c))}, bitField, std::move(bit));
    p.nextToken();
    return;
  }
  if (c != TokLParen) return reject();
  MemoryOperand m = readMemoryOperand(p, ctx, MemHL | MemIndexed);
  if (m.form == MemNone) {
    if (!bit.evaluated) p.parser.discard(std::move(bit));
    return;
  }
  closeMemoryOperand(p, m);
  if (m.form == MemHL)
    p.emit({0xCB, static_cast<uint8_t>(e.base + 6)}, bitField, std::move(bit));
  else
    p.emit({ctx.indexPrefix, 0xCB, 0, static_cast<uint8_t>(e.base + 6)},
           Field{FixupKind::BitNumber, 3, bitField.column}, std::move(bit),
           Field{FixupKind::Displacement, 2, m.column}, std::move(m.value));
}

}  // namespace asm180
