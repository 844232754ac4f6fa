#include "codegen/directives.h"

#include "asm/assembler_state.h"
#include "codegen/statement.h"
#include "expr/expression.h"
#include "expr/pass_file.h"
#include "lex/lexer.h"

namespace asm180 {

void dispatchDirective(AssemblerState& st, StatementContext&) {
  switch (st.token.code) {
    case TokEndOfLine:
      definePendingLabels(st, true, false);
      return;
    case TokEndOfFile:
      definePendingLabels(st, true, false);
      parseExpression(st);
      st.endOfSource = true;
      return;
    case TokDirEnd: {
      definePendingLabels(st, true, false);
      nextToken(st);
      ExprResult end = parseExpression(st);
      if (end.evaluated)
        st.endAddress = end.value;
      else
        discardLastExpression(st);
      st.endOfSource = true;
      return;
    }
    default:
      definePendingLabels(st, true, false);
      st.LocationCounter = static_cast<uint16_t>(st.LocationCounter + 3);
      emitLiteral(st, {0, 0, 0});
      addDiagnostic(st, MsgUndefinedOpcode, st.columnCounter);
      skipToEndOfLine(st);
      return;
  }
}

}  // namespace asm180
