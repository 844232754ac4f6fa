// Operand expressions: parsed into postfix elements, evaluated at once when every symbol is
// known, otherwise kept in the expression file for pass 2.
#pragma once

#include <cstdint>

namespace asm180 {

struct AssemblerState;
struct SymbolRecord;

struct ExpressionElement {
  uint8_t kind = 0;  // TokenCode: operand, operator, TokExprStart, TokAssign or TokBlockEnd
  uint16_t value = 0;
  SymbolRecord* symbol = nullptr;
  uint8_t column = 0;
};

struct ExprResult {
  bool evaluated = false;
  uint16_t value = 0;  // meaningful only when evaluated
};

// Parses the expression that starts at the current token. When not evaluated, the expression
// stays stored: exactly one pass-file record must consume it in pass 2, or the caller must
// call discardLastExpression().
ExprResult parseExpression(AssemblerState& st);
// Drops the expression parsed last.
void discardLastExpression(AssemblerState& st);
// Evaluates the stored expression whose start element is at `start` in the current block of
// the expression file; carries out its assignment elements.
uint16_t evaluateStoredExpression(AssemblerState& st, uint16_t start);

}  // namespace asm180
