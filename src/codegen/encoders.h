// The encoder families and their parameters, as the dispatch table hands them out.
#pragma once

#include <cstdint>

#include "codegen/statement.h"

namespace asm180 {

enum class Family : uint8_t {
  None,  // a register or condition in the operation field
  Implied,
  EdImplied,
  Load,
  Exchange,
  PushPop,
  AccumulatorArith,
  SingleOperand,
  Rotate,
  BitOp,
  JumpCall,
  RelativeJump,
  Djnz,
  Return,
  Restart,
  InterruptMode,
  In,
  Out,
  In0,
  Out0,
  Tstio,
  Tst,
  Mlt,
};

// One row of the dispatch table. A parameter a family has not is 0, and so is one the
// mnemonic lacks ("none"), which the families test for.
struct InstructionEntry {
  Family family = Family::None;
  uint8_t base = 0;        // fixed opcode, register base, rotate or bit base, JP/CALL opcode,
                           // PUSH/POP index opcode
  uint8_t immediate = 0;   // opcode of the n form
  uint8_t indirect = 0;    // opcode of the (HL) form; JP (HL)
  uint8_t pair = 0;        // pair base; conditional base of JP/CALL
  uint8_t pairPrefix = 0;  // ED before the pair forms of ADC and SBC
};

// The row for a mnemonic's token code; Family::None for every other code.
InstructionEntry instructionEntry(TokenCode code);

// The families of loads, exchanges, stack, arithmetic, rotates and bit operations.
void encodeLoad(Pass1& p, StatementContext& ctx);
void encodeExchange(Pass1& p, StatementContext& ctx);
void encodePushPop(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeAccumulatorArith(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeSingleOperand(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeRotate(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeBitOp(Pass1& p, StatementContext& ctx, const InstructionEntry& e);

// Control transfer, input/output, fixed opcodes and the HD64180 additions.
void encodeImplied(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeEdImplied(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeJumpCall(Pass1& p, StatementContext& ctx, const InstructionEntry& e);
void encodeRelativeJump(Pass1& p, StatementContext& ctx);
void encodeDjnz(Pass1& p, StatementContext& ctx);
void encodeReturn(Pass1& p, StatementContext& ctx);
void encodeRestart(Pass1& p, StatementContext& ctx);
void encodeInterruptMode(Pass1& p, StatementContext& ctx);
void encodeIn(Pass1& p, StatementContext& ctx);
void encodeOut(Pass1& p, StatementContext& ctx);
void encodeIn0(Pass1& p, StatementContext& ctx);
void encodeOut0(Pass1& p, StatementContext& ctx);
void encodeTstio(Pass1& p, StatementContext& ctx);
void encodeTst(Pass1& p, StatementContext& ctx);
void encodeMlt(Pass1& p, StatementContext& ctx);

// Shared by the families: defines the pending labels and reads the first operand token.
void beginInstruction(Pass1& p);

}  // namespace asm180
