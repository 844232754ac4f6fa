// The directives, the empty statement, the end of the source and the undefined opcode.
#pragma once

namespace asm180 {

struct AssemblerState;
struct StatementContext;

// Called with the operation token (code below 68) current.
void dispatchDirective(AssemblerState& st, StatementContext& ctx);

}  // namespace asm180
