// The instruction encoders, selected by the mnemonic's token code.
#pragma once

#include "codegen/statement.h"

namespace asm180 {

// Called with the operation token (a register, condition or mnemonic) current.
void dispatchInstruction(Pass1& p, StatementContext& ctx);

}  // namespace asm180
