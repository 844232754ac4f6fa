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

// By token code from TokADC (92) to TokInstrXor (168). The parameters, in the order of
// InstructionEntry: base, immediate, indirect, pair, pairPrefix.
constexpr std::array<InstructionEntry, kLastMnemonic - kFirstMnemonic + 1> kDispatchTable = {{
    {F::AccumulatorArith, 0x88, 0xCE, 0x8E, 0x4A, 0xED},  // ADC 92
    {F::AccumulatorArith, 0x80, 0xC6, 0x86, 0x09, 0x00},  // ADD 93
    {F::SingleOperand, 0xA0, 0xE6, 0xA6, 0},              // AND 94
    {F::BitOp, 0x40},                                     // BIT 95
    {F::JumpCall, 0xCD, 0, 0x00, 0xC4},                   // CALL 96
    {F::Implied, 0x3F},                                   // CCF 97
    {F::SingleOperand, 0xB8, 0xFE, 0xBE, 0},              // CP 98
    {F::EdImplied, 0xA9},                                 // CPD 99
    {F::EdImplied, 0xB9},                                 // CPDR 100
    {F::EdImplied, 0xA1},                                 // CPI 101
    {F::EdImplied, 0xB1},                                 // CPIR 102
    {F::Implied, 0x2F},                                   // CPL 103
    {F::Implied, 0x27},                                   // DAA 104
    {F::SingleOperand, 0x05, 0, 0x35, 0x0B},              // DEC 105
    {F::Implied, 0xF3},                                   // DI 106
    {F::Djnz},                                            // DJNZ 107
    {F::Implied, 0xFB},                                   // EI 108
    {F::Exchange},                                        // EX 109
    {F::Implied, 0xD9},                                   // EXX 110
    {F::Implied, 0x76},                                   // HALT 111
    {F::InterruptMode},                                   // IM 112
    {F::In},                                              // IN 113
    {F::SingleOperand, 0x04, 0, 0x34, 0x03},              // INC 114
    {F::EdImplied, 0xAA},                                 // IND 115
    {F::EdImplied, 0xBA},                                 // INDR 116
    {F::EdImplied, 0xA2},                                 // INI 117
    {F::EdImplied, 0xB2},                                 // INIR 118
    {F::JumpCall, 0xC3, 0, 0xE9, 0xC2},                   // JP 119
    {F::RelativeJump},                                    // JR 120
    {F::Load},                                            // LD 121
    {F::EdImplied, 0xA8},                                 // LDD 122
    {F::EdImplied, 0xB8},                                 // LDDR 123
    {F::EdImplied, 0xA0},                                 // LDI 124
    {F::EdImplied, 0xB0},                                 // LDIR 125
    {F::EdImplied, 0x44},                                 // NEG 126
    {F::Implied, 0x00},                                   // NOP 127
    {F::SingleOperand, 0xB0, 0xF6, 0xB6, 0},              // OR 128
    {F::EdImplied, 0xBB},                                 // OTDR 129
    {F::EdImplied, 0xB3},                                 // OTIR 130
    {F::Out},                                             // OUT 131
    {F::EdImplied, 0xAB},                                 // OUTD 132
    {F::EdImplied, 0xA3},                                 // OUTI 133
    {F::PushPop, 0xE1, 0, 0, 0xC1},                       // POP 134
    {F::PushPop, 0xE5, 0, 0, 0xC5},                       // PUSH 135
    {F::BitOp, 0x80},                                     // RES 136
    {F::Return},                                          // RET 137
    {F::EdImplied, 0x4D},                                 // RETI 138
    {F::EdImplied, 0x45},                                 // RETN 139
    {F::Rotate, 0x10},                                    // RL 140
    {F::Implied, 0x17},                                   // RLA 141
    {F::Rotate, 0x00},                                    // RLC 142
    {F::Implied, 0x07},                                   // RLCA 143
    {F::EdImplied, 0x6F},                                 // RLD 144
    {F::Rotate, 0x18},                                    // RR 145
    {F::Implied, 0x1F},                                   // RRA 146
    {F::Rotate, 0x08},                                    // RRC 147
    {F::Implied, 0x0F},                                   // RRCA 148
    {F::EdImplied, 0x67},                                 // RRD 149
    {F::Restart},                                         // RST 150
    {F::AccumulatorArith, 0x98, 0xDE, 0x9E, 0x42, 0xED},  // SBC 151
    {F::Implied, 0x37},                                   // SCF 152
    {F::BitOp, 0xC0},                                     // SET 153
    {F::Rotate, 0x20},                                    // SLA 154
    {F::Rotate, 0x28},                                    // SRA 155
    {F::Rotate, 0x38},                                    // SRL 156
    {F::SingleOperand, 0x90, 0xD6, 0x96, 0},              // SUB 157
    {F::EdImplied, 0x76},                                 // SLP 158
    {F::Mlt},                                             // MLT 159
    {F::In0},                                             // IN0 160
    {F::Out0},                                            // OUT0 161
    {F::EdImplied, 0x83},                                 // OTIM 162
    {F::EdImplied, 0x93},                                 // OTIMR 163
    {F::EdImplied, 0x8B},                                 // OTDM 164
    {F::EdImplied, 0x9B},                                 // OTDMR 165
    {F::Tstio},                                           // TSTIO 166
    {F::Tst},                                             // TST 167
    {F::SingleOperand, 0xA8, 0xEE, 0xAE, 0},              // XOR 168
}};

static_assert(
    [] {
      for (const InstructionEntry& e : kDispatchTable)
        if (e.family == F::None) return false;
      return true;
    }(),
    "every mnemonic code has an encoder");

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
