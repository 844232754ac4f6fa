// Kept apart from the symbol table because it feeds the expression file: the table and its
// tests then link without the expression machinery.
#include "asm/assembler_state.h"
#include "asm/diagnostics.h"
#include "expr/expression_file.h"
#include "lex/symbol_table.h"

namespace asm180 {

void definePendingLabelsDeferred(AssemblerState& st, bool redefinable) {
  PendingLabels& p = st.pendingLabels;
  for (int16_t k = 0; k < p.count; ++k) {
    PendingLabel& e = p.entries[static_cast<size_t>(k)];
    SymbolRecord* r = st.symbols.lookup(e.name, true);
    if (r->defined && !r->redefinable) {
      addDiagnostic(st, MsgRedefineNotAllowed, st.columnCounter);
      continue;
    }
    r->defined = true;
    r->valueKnown = false;
    r->code = TokSymbol;
    r->value = st.lineAddress;
    r->redefinable = redefinable;
    e.symbol = r;
    // Pass 2 stores the value of the expression just written into this symbol.
    appendAssignment(st, r, e.column);
  }
  p.count = 0;
}

}  // namespace asm180
