#include "codegen/instructions.h"

#include "asm/assembler_state.h"
#include "codegen/statement.h"

namespace asm180 {

// Registers and conditions in the operation field select nothing: the end of the statement
// reports the rest of the line.
void dispatchInstruction(AssemblerState&, StatementContext&) {}

}  // namespace asm180
