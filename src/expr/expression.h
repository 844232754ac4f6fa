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

// What is left to do once the operand being parsed is complete. The grammar is parsed with an
// explicit stack of these instead of recursion, so that parentheses nested to any depth cannot
// exhaust the C++ stack.
struct ParseStep {
  enum class Step : uint8_t {
    SumLoop,      // after an operand of + and -
    LogicalLoop,  // after an operand of AND, OR, XOR
    TermLoop,     // after an operand of *, /, MOD, SHL, SHR, NOT
    Unary,        // append a one-operand operator
    CloseParen,   // expect ")"
  };
  Step step;
  uint8_t op = 0;  // operator to append when the right operand is complete; 0 for none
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
