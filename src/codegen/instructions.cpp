// The dispatch table: the mnemonic's token code selects an encoder family and its parameters.
#include "codegen/instructions.h"

#include <array>

#include "asm/assembler_state.h"
#include "codegen/encoders.h"
#include "codegen/operands.h"
#include "codegen/statement.h"
#include "expr/expression.h"
#include "lex/lexer.h"
#include "lex/symbol_table.h"

namespace asm180 {

namespace {

constexpr uint8_t kFirstMnemonic = TokADC;
constexpr uint8_t kLastMnemonic = TokInstrXor;

using F = Family;

constexpr std::array<InstructionEntry, kLastMnemonic - kFirstMnemonic + 1> kDispatchTable = [] {
  std::array<InstructionEntry, kLastMnemonic - kFirstMnemonic + 1> t{};
  auto set = [&t](uint8_t code, InstructionEntry e) { t[code - kFirstMnemonic] = e; };
  auto fixed = [&set](uint8_t code, uint8_t opcode) { set(code, {F::Implied, opcode}); };
  auto ed = [&set](uint8_t code, uint8_t opcode) { set(code, {F::EdImplied, opcode}); };

  fixed(TokCCF, 0x3F);
  fixed(TokCPL, 0x2F);
  fixed(TokDAA, 0x27);
  fixed(TokDI, 0xF3);
  fixed(TokEI, 0xFB);
  fixed(TokEXX, 0xD9);
  fixed(TokHALT, 0x76);
  fixed(TokNOP, 0x00);
  fixed(TokRLA, 0x17);
  fixed(TokRLCA, 0x07);
  fixed(TokRRA, 0x1F);
  fixed(TokRRCA, 0x0F);
  fixed(TokSCF, 0x37);

  ed(TokCPD, 0xA9);
  ed(TokCPDR, 0xB9);
  ed(TokCPI, 0xA1);
  ed(TokCPIR, 0xB1);
  ed(TokIND, 0xAA);
  ed(TokINDR, 0xBA);
  ed(TokINI, 0xA2);
  ed(TokINIR, 0xB2);
  ed(TokLDD, 0xA8);
  ed(TokLDDR, 0xB8);
  ed(TokLDI, 0xA0);
  ed(TokLDIR, 0xB0);
  ed(TokNEG, 0x44);
  ed(TokOTDR, 0xBB);
  ed(TokOTIR, 0xB3);
  ed(TokOUTD, 0xAB);
  ed(TokOUTI, 0xA3);
  ed(TokRETI, 0x4D);
  ed(TokRETN, 0x45);
  ed(TokRLD, 0x6F);
  ed(TokRRD, 0x67);
  ed(TokSLP, 0x76);
  ed(TokOTIM, 0x83);
  ed(TokOTIMR, 0x93);
  ed(TokOTDM, 0x8B);
  ed(TokOTDMR, 0x9B);

  set(TokLD, {F::Load});
  set(TokEX, {F::Exchange});
  // base: index opcode; pair: pair base.
  set(TokPOP, {F::PushPop, 0xE1, 0, 0, 0xC1});
  set(TokPUSH, {F::PushPop, 0xE5, 0, 0, 0xC5});

  // register base, immediate opcode, (HL) opcode, pair base, pair prefix.
  set(TokADD, {F::AccumulatorArith, 0x80, 0xC6, 0x86, 0x09, 0x00});
  set(TokADC, {F::AccumulatorArith, 0x88, 0xCE, 0x8E, 0x4A, 0xED});
  set(TokSBC, {F::AccumulatorArith, 0x98, 0xDE, 0x9E, 0x42, 0xED});
  set(TokSUB, {F::SingleOperand, 0x90, 0xD6, 0x96, 0});
  set(TokInstrAnd, {F::SingleOperand, 0xA0, 0xE6, 0xA6, 0});
  set(TokInstrXor, {F::SingleOperand, 0xA8, 0xEE, 0xAE, 0});
  set(TokInstrOr, {F::SingleOperand, 0xB0, 0xF6, 0xB6, 0});
  set(TokCP, {F::SingleOperand, 0xB8, 0xFE, 0xBE, 0});
  set(TokINC, {F::SingleOperand, 0x04, 0, 0x34, 0x03});
  set(TokDEC, {F::SingleOperand, 0x05, 0, 0x35, 0x0B});

  set(TokRLC, {F::Rotate, 0x00});
  set(TokRRC, {F::Rotate, 0x08});
  set(TokRL, {F::Rotate, 0x10});
  set(TokRR, {F::Rotate, 0x18});
  set(TokSLA, {F::Rotate, 0x20});
  set(TokSRA, {F::Rotate, 0x28});
  set(TokSRL, {F::Rotate, 0x38});

  set(TokBIT, {F::BitOp, 0x40});
  set(TokRES, {F::BitOp, 0x80});
  set(TokSET, {F::BitOp, 0xC0});

  // unconditional opcode, -, indirect opcode, conditional base.
  set(TokJP, {F::JumpCall, 0xC3, 0, 0xE9, 0xC2});
  set(TokCALL, {F::JumpCall, 0xCD, 0, 0x00, 0xC4});

  set(TokJR, {F::RelativeJump});
  set(TokDJNZ, {F::Djnz});
  set(TokRET, {F::Return});
  set(TokRST, {F::Restart});
  set(TokIM, {F::InterruptMode});
  set(TokIN, {F::In});
  set(TokOUT, {F::Out});
  set(TokIN0, {F::In0});
  set(TokOUT0, {F::Out0});
  set(TokTSTIO, {F::Tstio});
  set(TokTST, {F::Tst});
  set(TokMLT, {F::Mlt});
  return t;
}();

static_assert([] {
  for (const InstructionEntry& e : kDispatchTable)
    if (e.family == F::None) return false;
  return true;
}(), "every mnemonic code has an encoder");

}  // namespace

InstructionEntry instructionEntry(uint8_t code) {
  if (code < kFirstMnemonic || code > kLastMnemonic) return InstructionEntry{};
  return kDispatchTable[code - kFirstMnemonic];
}

void beginInstruction(AssemblerState& st) {
  definePendingLabels(st, true, false);
  nextToken(st);
}

uint8_t parseIndexedOperand(AssemblerState& st, StatementContext& ctx, bool second) {
  ctx.indexPrefix = registerInfo(st.token.code).prefix;
  nextToken(st);
  // The sign starts the displacement expression, so IX-1 gives -1.
  if (st.token.code != TokPlus && st.token.code != TokMinus) warn(st, MsgImproperElement);
  if (second)
    parseSecondOperand(st, ctx);
  else
    parseOperand(st, ctx);
  uint8_t column = st.columnCounter;
  expectToken(st, TokRParen, MsgUnmatchedParenthesis);
  return column;
}

void dispatchInstruction(AssemblerState& st, StatementContext& ctx) {
  const InstructionEntry e = instructionEntry(st.token.code);
  switch (e.family) {
    // A register or condition in the operation field: no labels, no code; the end of the
    // statement reports the rest of the line.
    case F::None: return;
    case F::Implied: return encodeImplied(st, ctx, e);
    case F::EdImplied: return encodeEdImplied(st, ctx, e);
    case F::Load: return encodeLoad(st, ctx);
    case F::Exchange: return encodeExchange(st, ctx);
    case F::PushPop: return encodePushPop(st, ctx, e);
    case F::AccumulatorArith: return encodeAccumulatorArith(st, ctx, e);
    case F::SingleOperand: return encodeSingleOperand(st, ctx, e);
    case F::Rotate: return encodeRotate(st, ctx, e);
    case F::BitOp: return encodeBitOp(st, ctx, e);
    case F::JumpCall: return encodeJumpCall(st, ctx, e);
    case F::RelativeJump: return encodeRelativeJump(st, ctx);
    case F::Djnz: return encodeDjnz(st, ctx);
    case F::Return: return encodeReturn(st, ctx);
    case F::Restart: return encodeRestart(st, ctx);
    case F::InterruptMode: return encodeInterruptMode(st, ctx);
    case F::In: return encodeIn(st, ctx);
    case F::Out: return encodeOut(st, ctx);
    case F::In0: return encodeIn0(st, ctx);
    case F::Out0: return encodeOut0(st, ctx);
    case F::Tstio: return encodeTstio(st, ctx);
    case F::Tst: return encodeTst(st, ctx);
    case F::Mlt: return encodeMlt(st, ctx);
  }
}

}  // namespace asm180
