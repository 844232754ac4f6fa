// The dispatch table: the mnemonic's token code selects an encoder family and its parameters.
#include "codegen/instructions.h"

#include <array>

#include "codegen/encoders.h"
#include "codegen/operands.h"
#include "lex/keywords.h"

namespace asm180 {

namespace {

using enum TokenCode;

using F = Family;

// One row for each mnemonic: its encoder family and the family's parameters, in the order of
// InstructionEntry: base, immediate, indirect, pair, pairPrefix.
struct DispatchRow {
  TokenCode code;
  InstructionEntry entry;
};
constexpr DispatchRow kDispatchRows[] = {
    {TokADC, {F::AccumulatorArith, 0x88, 0xCE, 0x8E, 0x4A, 0xED}},
    {TokADD, {F::AccumulatorArith, 0x80, 0xC6, 0x86, 0x09, 0x00}},
    {TokInstrAnd, {F::SingleOperand, 0xA0, 0xE6, 0xA6, 0}},
    {TokBIT, {F::BitOp, 0x40}},
    {TokCALL, {F::JumpCall, 0xCD, 0, 0x00, 0xC4}},
    {TokCCF, {F::Implied, 0x3F}},
    {TokCP, {F::SingleOperand, 0xB8, 0xFE, 0xBE, 0}},
    {TokCPD, {F::EdImplied, 0xA9}},
    {TokCPDR, {F::EdImplied, 0xB9}},
    {TokCPI, {F::EdImplied, 0xA1}},
    {TokCPIR, {F::EdImplied, 0xB1}},
    {TokCPL, {F::Implied, 0x2F}},
    {TokDAA, {F::Implied, 0x27}},
    {TokDEC, {F::SingleOperand, 0x05, 0, 0x35, 0x0B}},
    {TokDI, {F::Implied, 0xF3}},
    {TokDJNZ, {F::Djnz}},
    {TokEI, {F::Implied, 0xFB}},
    {TokEX, {F::Exchange}},
    {TokEXX, {F::Implied, 0xD9}},
    {TokHALT, {F::Implied, 0x76}},
    {TokIM, {F::InterruptMode}},
    {TokIN, {F::In}},
    {TokINC, {F::SingleOperand, 0x04, 0, 0x34, 0x03}},
    {TokIND, {F::EdImplied, 0xAA}},
    {TokINDR, {F::EdImplied, 0xBA}},
    {TokINI, {F::EdImplied, 0xA2}},
    {TokINIR, {F::EdImplied, 0xB2}},
    {TokJP, {F::JumpCall, 0xC3, 0, 0xE9, 0xC2}},
    {TokJR, {F::RelativeJump}},
    {TokLD, {F::Load}},
    {TokLDD, {F::EdImplied, 0xA8}},
    {TokLDDR, {F::EdImplied, 0xB8}},
    {TokLDI, {F::EdImplied, 0xA0}},
    {TokLDIR, {F::EdImplied, 0xB0}},
    {TokNEG, {F::EdImplied, 0x44}},
    {TokNOP, {F::Implied, 0x00}},
    {TokInstrOr, {F::SingleOperand, 0xB0, 0xF6, 0xB6, 0}},
    {TokOTDR, {F::EdImplied, 0xBB}},
    {TokOTIR, {F::EdImplied, 0xB3}},
    {TokOUT, {F::Out}},
    {TokOUTD, {F::EdImplied, 0xAB}},
    {TokOUTI, {F::EdImplied, 0xA3}},
    {TokPOP, {F::PushPop, 0xE1, 0, 0, 0xC1}},
    {TokPUSH, {F::PushPop, 0xE5, 0, 0, 0xC5}},
    {TokRES, {F::BitOp, 0x80}},
    {TokRET, {F::Return}},
    {TokRETI, {F::EdImplied, 0x4D}},
    {TokRETN, {F::EdImplied, 0x45}},
    {TokRL, {F::Rotate, 0x10}},
    {TokRLA, {F::Implied, 0x17}},
    {TokRLC, {F::Rotate, 0x00}},
    {TokRLCA, {F::Implied, 0x07}},
    {TokRLD, {F::EdImplied, 0x6F}},
    {TokRR, {F::Rotate, 0x18}},
    {TokRRA, {F::Implied, 0x1F}},
    {TokRRC, {F::Rotate, 0x08}},
    {TokRRCA, {F::Implied, 0x0F}},
    {TokRRD, {F::EdImplied, 0x67}},
    {TokRST, {F::Restart}},
    {TokSBC, {F::AccumulatorArith, 0x98, 0xDE, 0x9E, 0x42, 0xED}},
    {TokSCF, {F::Implied, 0x37}},
    {TokSET, {F::BitOp, 0xC0}},
    {TokSLA, {F::Rotate, 0x20}},
    {TokSRA, {F::Rotate, 0x28}},
    {TokSRL, {F::Rotate, 0x38}},
    {TokSUB, {F::SingleOperand, 0x90, 0xD6, 0x96, 0}},
    {TokSLP, {F::EdImplied, 0x76}},
    {TokMLT, {F::Mlt}},
    {TokIN0, {F::In0}},
    {TokOUT0, {F::Out0}},
    {TokOTIM, {F::EdImplied, 0x83}},
    {TokOTIMR, {F::EdImplied, 0x93}},
    {TokOTDM, {F::EdImplied, 0x8B}},
    {TokOTDMR, {F::EdImplied, 0x9B}},
    {TokTSTIO, {F::Tstio}},
    {TokTST, {F::Tst}},
    {TokInstrXor, {F::SingleOperand, 0xA8, 0xEE, 0xAE, 0}},
    {TokSLL, {F::Rotate, 0x30}}, // --undocumented
};

// By token code; Family::None for the codes that are no mnemonic.
constexpr std::array<InstructionEntry, 256> kDispatchTable = [] {
  std::array<InstructionEntry, 256> table{};
  for (const DispatchRow& row : kDispatchRows) table[codeNumber(row.code)] = row.entry;
  return table;
}();

static_assert(
    [] {
      for (const KeywordEntry& e : KeywordTable)
        if ((e.group == KeywordGroup::Mnemonic) !=
            (kDispatchTable[codeNumber(e.code)].family != F::None))
          return false;
      for (const DispatchRow& row : kDispatchRows)
        if (keywordGroup(row.code) != KeywordGroup::Mnemonic) return false;
      return true;
    }(),
    "every mnemonic, and nothing else, has an encoder");

}  // namespace

InstructionEntry instructionEntry(TokenCode code) {
  return kDispatchTable[codeNumber(code)];
}

void beginInstruction(Pass1& p) {
  p.definePendingLabels(true, false);
  p.nextToken();
}

void dispatchInstruction(Pass1& p, StatementContext& ctx) {
  const InstructionEntry e = instructionEntry(p.code());
  switch (e.family) {
    // A register or condition in the operation field: no labels, no code; the end of the
    // statement reports the rest of the line.
    case F::None: return;
    case F::Implied: return encodeImplied(p, ctx, e);
    case F::EdImplied: return encodeEdImplied(p, ctx, e);
    case F::Load: return encodeLoad(p, ctx);
    case F::Exchange: return encodeExchange(p, ctx);
    case F::PushPop: return encodePushPop(p, ctx, e);
    case F::AccumulatorArith: return encodeAccumulatorArith(p, ctx, e);
    case F::SingleOperand: return encodeSingleOperand(p, ctx, e);
    case F::Rotate: return encodeRotate(p, ctx, e);
    case F::BitOp: return encodeBitOp(p, ctx, e);
    case F::JumpCall: return encodeJumpCall(p, ctx, e);
    case F::RelativeJump: return encodeRelativeJump(p, ctx);
    case F::Djnz: return encodeDjnz(p, ctx);
    case F::Return: return encodeReturn(p, ctx);
    case F::Restart: return encodeRestart(p, ctx);
    case F::InterruptMode: return encodeInterruptMode(p, ctx);
    case F::In: return encodeIn(p, ctx);
    case F::Out: return encodeOut(p, ctx);
    case F::In0: return encodeIn0(p, ctx);
    case F::Out0: return encodeOut0(p, ctx);
    case F::Tstio: return encodeTstio(p, ctx);
    case F::Tst: return encodeTst(p, ctx);
    case F::Mlt: return encodeMlt(p, ctx);
  }
}

}  // namespace asm180
