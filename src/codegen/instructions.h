// The instruction encoders, selected by the mnemonic's token code.
#pragma once

namespace asm180 {

struct AssemblerState;
struct StatementContext;

// Called with the operation token (code 68 or above) current.
void dispatchInstruction(AssemblerState& st, StatementContext& ctx);

}  // namespace asm180
