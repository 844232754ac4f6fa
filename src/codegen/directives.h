// The directives, the empty statement, the end of the source and the undefined opcode.
#pragma once

#include "codegen/statement.h"

namespace asm180 {

// Called with the operation token (below the registers) current.
void dispatchDirective(Pass1& p, StatementContext& ctx);

}  // namespace asm180
