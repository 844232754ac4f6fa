// The encoder families and their parameters, as the dispatch table hands them out.
#pragma once

#include <cstdint>

namespace asm180 {

struct AssemblerState;
struct StatementContext;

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
InstructionEntry instructionEntry(uint8_t code);

// The families of loads, exchanges, stack, arithmetic, rotates and bit operations.
void encodeLoad(AssemblerState& st, StatementContext& ctx);
void encodeExchange(AssemblerState& st, StatementContext& ctx);
void encodePushPop(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeAccumulatorArith(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeSingleOperand(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeRotate(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeBitOp(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);

// Control transfer, input/output, fixed opcodes and the HD64180 additions.
void encodeImplied(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeEdImplied(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeJumpCall(AssemblerState& st, StatementContext& ctx, const InstructionEntry& e);
void encodeRelativeJump(AssemblerState& st, StatementContext& ctx);
void encodeDjnz(AssemblerState& st, StatementContext& ctx);
void encodeReturn(AssemblerState& st, StatementContext& ctx);
void encodeRestart(AssemblerState& st, StatementContext& ctx);
void encodeInterruptMode(AssemblerState& st, StatementContext& ctx);
void encodeIn(AssemblerState& st, StatementContext& ctx);
void encodeOut(AssemblerState& st, StatementContext& ctx);
void encodeIn0(AssemblerState& st, StatementContext& ctx);
void encodeOut0(AssemblerState& st, StatementContext& ctx);
void encodeTstio(AssemblerState& st, StatementContext& ctx);
void encodeTst(AssemblerState& st, StatementContext& ctx);
void encodeMlt(AssemblerState& st, StatementContext& ctx);

// Shared by the families: defines the pending labels and reads the first operand token.
void beginInstruction(AssemblerState& st);
// With IX or IY current: the prefix into indexPrefix, the sign rule, the displacement into
// value (value2 when `second`) and the ")". Returns the column reached after the displacement.
uint8_t parseIndexedOperand(AssemblerState& st, StatementContext& ctx, bool second);

}  // namespace asm180
