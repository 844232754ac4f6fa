// The dispatch table: the mnemonic's token code selects an encoder family and its parameters.
#include "codegen/instructions.h"

#include <array>

#include "codegen/encoders.h"
#include "codegen/operands.h"

namespace asm180 {

namespace {

using enum TokenCode;

constexpr uint8_t kFirstMnemonic = codeNumber(TokADC);
constexpr uint8_t kLastMnemonic = codeNumber(TokSLL);

using F = Family;

// By token code from TokADC (92) to TokSLL (169). The parameters, in the order of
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
    {F::Rotate, 0x30},                                    // SLL 169 (--undocumented)
}};

static_assert(
    [] {
      for (const InstructionEntry& e : kDispatchTable)
        if (e.family == F::None) return false;
      return true;
    }(),
    "every mnemonic code has an encoder");

}  // namespace

InstructionEntry instructionEntry(TokenCode code) {
  const uint8_t n = codeNumber(code);
  if (n < kFirstMnemonic || n > kLastMnemonic) return InstructionEntry{};
  return kDispatchTable[n - kFirstMnemonic];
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
