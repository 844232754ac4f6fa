// Loads, exchanges, stack, arithmetic, rotates and bit operations.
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

uint8_t low(int16_t value) {
  return static_cast<uint8_t>(static_cast<uint16_t>(value));
}
uint8_t pairOpcode(uint8_t base, uint8_t code) {
  return static_cast<uint8_t>(base + 16 * pairNumber(code));
}
uint8_t code(const AssemblerState& st) {
  return st.token.code;
}

// A prefix, an opcode and a displacement in one record: known, or record 39.
void emitPrefixDisp(AssemblerState& st, const StatementContext& ctx, uint8_t opcode,
                    uint8_t column) {
  advanceLocation(st, 3);
  if (ctx.evaluated) {
    if (ctx.value < -128 || ctx.value > 127) addDiagnostic(st, MsgRangeSignedByte, column);
    emitLiteral(st, {ctx.indexPrefix, opcode, low(ctx.value)});
  } else {
    emitRecord(st, RecPrefixDisp, {ctx.indexPrefix, opcode});
  }
}

// LD (IX+d),src after the ",": a register, or the immediate n into value2 (record 12 when
// deferred, after the displacement's own record so that pass 2 reads d first).
void loadToIndexed(AssemblerState& st, StatementContext& ctx, uint8_t dispColumn) {
  const uint8_t prefix = ctx.indexPrefix;
  if (isReg8(code(st))) {
    emitIndexedOp(st, ctx, static_cast<uint8_t>(0x70 + reg8Number(code(st))), prefix, dispColumn);
    nextToken(st);
    return;
  }
  parseSecondOperand(st, ctx);
  emitIndexedOp(st, ctx, 0x36, prefix, dispColumn);
  advanceLocation(st, 1);
  if (ctx.evaluated2) {
    if (ctx.value2 < -128 || ctx.value2 > 255) warn(st, MsgRangeByte);
    emitLiteral(st, {low(ctx.value2)});
  } else {
    emitRecord(st, RecExprByte);
  }
}

// LD (nn),src with nn already parsed: the source register chooses the opcode.
void loadToAddress(AssemblerState& st, StatementContext& ctx) {
  const uint8_t c = code(st);
  if (c == TokA) {
    emitImmediateWordOp(st, ctx, 0x32, 0);
  } else if (c == TokHL) {
    emitImmediateWordOp(st, ctx, 0x22, 0);
  } else if (isPair(c)) {
    emitImmediateWordOp(st, ctx, pairOpcode(0x43, c), 0xED);
  } else if (isIndex(c)) {
    emitImmediateWordOp(st, ctx, 0x22, registerInfo(c).prefix);
  } else {
    warn(st, MsgImproperElement);
    if (!ctx.evaluated) discardLastExpression(st);
    return;
  }
  nextToken(st);
}

void loadIndirectDestination(AssemblerState& st, StatementContext& ctx) {
  nextToken(st);
  const uint8_t c = code(st);
  if (c == TokHL) {
    nextToken(st);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    expectToken(st, TokComma, MsgCommaExpected);
    if (isReg8(code(st))) {
      emitOpcode(st, static_cast<uint8_t>(0x70 + reg8Number(code(st))), 0);
      nextToken(st);
    } else {
      parseOperand(st, ctx);
      emitImmediateByteOp(st, ctx, 0x36, 0, st.columnCounter);
    }
  } else if (isIndex(c)) {
    const uint8_t dispColumn = parseIndexedOperand(st, ctx, false);
    expectToken(st, TokComma, MsgCommaExpected);
    loadToIndexed(st, ctx, dispColumn);
  } else if (c == TokBC || c == TokDE) {
    nextToken(st);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    expectToken(st, TokComma, MsgCommaExpected);
    expectToken(st, TokA, MsgImproperElement);
    emitOpcode(st, c == TokBC ? 0x02 : 0x12, 0);
  } else {
    parseOperand(st, ctx);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    expectToken(st, TokComma, MsgCommaExpected);
    loadToAddress(st, ctx);
  }
}

void loadAccumulator(AssemblerState& st, StatementContext& ctx) {
  expectComma(st);
  const uint8_t c = code(st);
  if (isReg8(c)) {
    emitOpcode(st, static_cast<uint8_t>(0x78 + reg8Number(c)), 0);
    nextToken(st);
  } else if (c == TokLParen) {
    nextToken(st);
    const uint8_t inner = code(st);
    if (inner == TokHL || inner == TokBC || inner == TokDE) {
      nextToken(st);
      expectToken(st, TokRParen, MsgUnmatchedParenthesis);
      emitOpcode(st, inner == TokHL ? 0x7E : inner == TokBC ? 0x0A : 0x1A, 0);
    } else if (isIndex(inner)) {
      const uint8_t dispColumn = parseIndexedOperand(st, ctx, false);
      emitIndexedOp(st, ctx, 0x7E, ctx.indexPrefix, dispColumn);
    } else {
      parseOperand(st, ctx);
      expectToken(st, TokRParen, MsgUnmatchedParenthesis);
      emitImmediateWordOp(st, ctx, 0x3A, 0);
    }
  } else if (c == TokR || c == TokI) {
    emitOpcode(st, c == TokR ? 0x5F : 0x57, 0xED);
    nextToken(st);
  } else {
    parseOperand(st, ctx);
    emitImmediateByteOp(st, ctx, 0x3E, 0, st.columnCounter);
  }
}

void loadRegister(AssemblerState& st, StatementContext& ctx) {
  ctx.registerNumber = reg8Number(code(st));
  const uint8_t row = static_cast<uint8_t>(8 * ctx.registerNumber);
  expectComma(st);
  const uint8_t c = code(st);
  if (isReg8(c)) {
    emitOpcode(st, static_cast<uint8_t>(0x40 + row + reg8Number(c)), 0);
    nextToken(st);
  } else if (c == TokLParen) {
    nextToken(st);
    if (code(st) == TokHL) {
      nextToken(st);
      expectToken(st, TokRParen, MsgUnmatchedParenthesis);
      emitOpcode(st, static_cast<uint8_t>(0x46 + row), 0);
    } else if (isIndex(code(st))) {
      const uint8_t dispColumn = parseIndexedOperand(st, ctx, false);
      emitIndexedOp(st, ctx, static_cast<uint8_t>(0x46 + row), ctx.indexPrefix, dispColumn);
    } else {
      warn(st, MsgImproperElement);
    }
  } else {
    parseOperand(st, ctx);
    emitImmediateByteOp(st, ctx, static_cast<uint8_t>(0x06 + row), 0, st.columnCounter);
  }
}

void loadStackPointer(AssemblerState& st, StatementContext& ctx) {
  expectComma(st);
  const uint8_t c = code(st);
  if (c == TokHL || isIndex(c)) {
    emitOpcode(st, 0xF9, registerInfo(c).prefix);
    nextToken(st);
  } else if (c == TokLParen) {
    nextToken(st);
    parseOperand(st, ctx);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    emitImmediateWordOp(st, ctx, 0x7B, 0xED);
  } else {
    parseOperand(st, ctx);
    emitImmediateWordOp(st, ctx, 0x31, 0);
  }
}

// BC, DE, HL, IX, IY as the destination: from memory (nn) or the immediate nn.
void loadWordRegister(AssemblerState& st, StatementContext& ctx) {
  const uint8_t destination = code(st);
  expectComma(st);
  bool fromMemory = false;
  if (code(st) == TokLParen) {
    nextToken(st);
    fromMemory = true;
  }
  parseOperand(st, ctx);
  if (fromMemory) expectToken(st, TokRParen, MsgUnmatchedParenthesis);
  const uint8_t prefix = registerInfo(destination).prefix;
  if (destination == TokBC || destination == TokDE) {
    if (fromMemory)
      emitImmediateWordOp(st, ctx, pairOpcode(0x4B, destination), 0xED);
    else
      emitImmediateWordOp(st, ctx, pairOpcode(0x01, destination), 0);
  } else {
    emitImmediateWordOp(st, ctx, fromMemory ? 0x2A : 0x21, prefix);
  }
}

// The register operand after "(" in the A forms and single-operand forms: (HL) or (IX+d).
// Returns false, with warning 17, when neither follows.
bool indirectOperand(AssemblerState& st, StatementContext& ctx, uint8_t hlOpcode) {
  nextToken(st);
  if (code(st) == TokHL) {
    nextToken(st);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    emitOpcode(st, hlOpcode, 0);
    return true;
  }
  if (isIndex(code(st))) {
    const uint8_t dispColumn = parseIndexedOperand(st, ctx, false);
    emitPrefixDisp(st, ctx, hlOpcode, dispColumn);
    return true;
  }
  warn(st, MsgImproperElement);
  return false;
}

}  // namespace

void encodeLoad(AssemblerState& st, StatementContext& ctx) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (c == TokLParen) {
    loadIndirectDestination(st, ctx);
  } else if (c == TokA) {
    loadAccumulator(st, ctx);
  } else if (isReg8(c)) {
    loadRegister(st, ctx);
  } else if (c == TokI || c == TokR) {
    expectComma(st);
    expectToken(st, TokA, MsgImproperElement);
    emitOpcode(st, c == TokI ? 0x47 : 0x4F, 0xED);
  } else if (c == TokSP) {
    loadStackPointer(st, ctx);
  } else if (c == TokBC || c == TokDE || c == TokHL || isIndex(c)) {
    loadWordRegister(st, ctx);
  } else {
    warn(st, MsgImproperElement);
  }
}

void encodeExchange(AssemblerState& st, StatementContext&) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (c == TokAF) {
    expectComma(st);
    if (code(st) == TokAF) {
      // The apostrophe of AF' is no token: it must be the very next source character.
      if (st.reader.current == '\'')
        readChar(st);
      else
        warn(st, MsgImproperElement);
      nextToken(st);
    } else {
      warn(st, MsgImproperElement);
    }
    emitOpcode(st, 0x08, 0);
  } else if (c == TokLParen) {
    nextToken(st);
    expectToken(st, TokSP, MsgImproperElement);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    expectToken(st, TokComma, MsgCommaExpected);
    if (code(st) == TokHL || isIndex(code(st))) {
      emitOpcode(st, 0xE3, registerInfo(code(st)).prefix);
      nextToken(st);
    } else {
      warn(st, MsgImproperElement);
    }
  } else if (c == TokDE) {
    expectComma(st);
    expectToken(st, TokHL, MsgImproperElement);
    emitOpcode(st, 0xEB, 0);
  } else {
    warn(st, MsgImproperElement);
  }
}

void encodePushPop(AssemblerState& st, StatementContext&, const InstructionEntry& e) {
  beginInstruction(st);
  const uint8_t c = code(st);
  const RegisterInfo reg = registerInfo(c);
  if (reg.stackPair >= 0) {
    emitOpcode(st, static_cast<uint8_t>(e.pair + 16 * reg.stackPair), 0);
  } else if (reg.prefix != 0) {
    emitCode(st, {reg.prefix, e.base});
  } else {
    warn(st, MsgImproperElement);
    return;
  }
  nextToken(st);
}

void encodeAccumulatorArith(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (c == TokA) {
    expectComma(st);
    const uint8_t src = code(st);
    if (isReg8(src)) {
      emitOpcode(st, static_cast<uint8_t>(e.base + reg8Number(src)), 0);
      nextToken(st);
    } else if (src == TokLParen) {
      indirectOperand(st, ctx, e.indirect);
    } else {
      parseOperand(st, ctx);
      emitImmediateByteOp(st, ctx, e.immediate, 0, st.columnCounter);
    }
  } else if (c == TokHL) {
    expectComma(st);
    if (isPair(code(st))) {
      emitOpcode(st, pairOpcode(e.pair, code(st)), e.pairPrefix);
      nextToken(st);
    } else {
      warn(st, MsgImproperElement);
    }
  } else if (isIndex(c)) {
    ctx.indexPrefix = registerInfo(c).prefix;
    // Only ADD has the index forms; ADC and SBC are still encoded from their own pair base.
    if (e.pair != 0x09) warn(st, MsgImproperElement);
    expectComma(st);
    const uint8_t src = code(st);
    if (src == TokBC || src == TokDE || src == TokSP) {
      emitOpcode(st, pairOpcode(e.pair, src), ctx.indexPrefix);
      nextToken(st);
    } else if (src == c) {
      emitOpcode(st, static_cast<uint8_t>(e.pair + 0x20), ctx.indexPrefix);
      nextToken(st);
    } else {
      warn(st, MsgImproperElement);
    }
  } else {
    warn(st, MsgImproperElement);
  }
}

void encodeSingleOperand(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(st);
  const uint8_t c = code(st);
  if (isReg8(c)) {
    // INC and DEC place the register in bits 3..5, the others in bits 0..2.
    const uint8_t r = reg8Number(c);
    emitOpcode(st, static_cast<uint8_t>(e.base + ((e.base & 7) == 0 ? r : 8 * r)), 0);
    nextToken(st);
  } else if (c == TokLParen) {
    indirectOperand(st, ctx, e.indirect);
  } else if (isPair(c)) {
    if (e.pair == 0) warn(st, MsgImproperElement);
    emitOpcode(st, pairOpcode(e.pair, c), 0);
    nextToken(st);
  } else if (isIndex(c)) {
    if (e.pair == 0) warn(st, MsgImproperElement);
    emitOpcode(st, static_cast<uint8_t>(e.pair + 0x20), registerInfo(c).prefix);
    nextToken(st);
  } else {
    if (e.immediate == 0) warn(st, MsgImproperElement);
    parseOperand(st, ctx);
    emitImmediateByteOp(st, ctx, e.immediate, 0, st.columnCounter);
  }
}

void encodeRotate(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(st);
  const uint8_t c = code(st);
  const uint8_t memory = static_cast<uint8_t>(e.base + 6);
  if (isReg8(c)) {
    emitCode(st, {0xCB, static_cast<uint8_t>(e.base + reg8Number(c))});
    nextToken(st);
  } else if (c == TokLParen) {
    nextToken(st);
    if (code(st) == TokHL) {
      nextToken(st);
      expectToken(st, TokRParen, MsgUnmatchedParenthesis);
      emitCode(st, {0xCB, memory});
    } else if (isIndex(code(st))) {
      const uint8_t dispColumn = parseIndexedOperand(st, ctx, false);
      advanceLocation(st, 4);
      if (ctx.evaluated) {
        if (ctx.value < -128 || ctx.value > 127) addDiagnostic(st, MsgRangeSignedByte, dispColumn);
        emitLiteral(st, {ctx.indexPrefix, 0xCB, low(ctx.value), memory});
      } else {
        emitRecord(st, RecPrefixDisp, {ctx.indexPrefix, 0xCB});
        emitLiteral(st, {memory});
      }
    } else {
      warn(st, MsgImproperElement);
      expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    }
  } else {
    warn(st, MsgImproperElement);
  }
}

void encodeBitOp(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e) {
  beginInstruction(st);
  parseOperand(st, ctx);
  const uint8_t bitColumn = st.columnCounter;
  expectToken(st, TokComma, MsgCommaExpected);

  // The bit number's check and its field, for a known bit number.
  auto bitField = [&]() -> uint8_t {
    if (ctx.value < 0 || ctx.value > 7) addDiagnostic(st, MsgOutOfRange, bitColumn);
    return static_cast<uint8_t>(8 * (ctx.value & 7));
  };
  // op b,r and op b,(HL): register field 6 for (HL).
  auto emitRegisterForm = [&](uint8_t field) {
    const uint8_t opcode = static_cast<uint8_t>(e.base + field);
    advanceLocation(st, 2);
    if (ctx.evaluated) {
      emitLiteral(st, {0xCB, static_cast<uint8_t>(opcode + bitField())});
    } else {
      emitLiteral(st, {0xCB});
      emitRecord(st, RecBitOp, {opcode});
    }
  };
  auto reject = [&] {
    warn(st, MsgImproperElement);
    if (!ctx.evaluated) discardLastExpression(st);
  };

  const uint8_t c = code(st);
  if (isReg8(c)) {
    emitRegisterForm(reg8Number(c));
    nextToken(st);
    return;
  }
  if (c != TokLParen) return reject();
  nextToken(st);
  if (code(st) == TokHL) {
    nextToken(st);
    expectToken(st, TokRParen, MsgUnmatchedParenthesis);
    emitRegisterForm(6);
    return;
  }
  if (!isIndex(code(st))) return reject();

  const uint8_t dispColumn = parseIndexedOperand(st, ctx, true);
  const uint8_t p = ctx.indexPrefix;
  const uint8_t memory = static_cast<uint8_t>(e.base + 6);
  advanceLocation(st, 4);
  if (ctx.evaluated2 && (ctx.value2 < -128 || ctx.value2 > 127))
    addDiagnostic(st, MsgRangeSignedByte, dispColumn);
  const uint8_t d = low(ctx.value2);
  if (ctx.evaluated && ctx.evaluated2) {
    emitLiteral(st, {p, 0xCB, d, static_cast<uint8_t>(memory + bitField())});
  } else if (ctx.evaluated2) {
    emitLiteral(st, {p, 0xCB, d});
    emitRecord(st, RecBitOp, {memory});
  } else if (ctx.evaluated) {
    emitRecord(st, RecPrefixDisp, {p, 0xCB});
    emitLiteral(st, {static_cast<uint8_t>(memory + bitField())});
  } else {
    emitRecord(st, RecBitIndexed, {p, 0xCB, memory});
  }
}

}  // namespace asm180
