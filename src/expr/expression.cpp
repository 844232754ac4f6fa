#include "expr/expression.h"

#include <array>
#include <vector>

#include "asm/assembler_state.h"
#include "expr/expression_file.h"
#include "lex/lexer.h"
#include "lex/token_codes.h"

namespace asm180 {

namespace {

constexpr int kStackEntries = 63;

bool isTerminator(uint8_t code) {
  switch (code) {
    case TokRParen:
    case TokEndOfLine:
    case TokTerminator48:
    case TokComma:
    case TokLBracket:
    case TokLParen:
    case TokRBracket:
    case TokEndOfFile:
    case TokBlank:
    case TokEmpty65:
      return true;
    default:
      return false;
  }
}

bool isEmptyOperand(uint8_t code) {
  return code == TokComma || code == TokEndOfLine || code == TokEndOfFile || code == TokEmpty65;
}

bool isSumOperator(uint8_t code) { return code == TokPlus || code == TokMinus; }
bool isLogicalOperator(uint8_t code) { return code == TokAnd || code == TokOr || code == TokXor; }
bool isTermOperator(uint8_t code) {
  return code == TokStar || code == TokSlash || code == TokMod || code == TokShl ||
         code == TokShr || code == TokNot;
}
bool isUnaryOperator(uint8_t code) {
  return code == TokPlus || code == TokMinus || code == TokNot;
}

void append(AssemblerState& st, uint8_t kind, uint16_t value, SymbolRecord* symbol,
            uint8_t column) {
  appendElement(st, ExpressionElement{kind, value, symbol, column});
}

using Step = ParseStep::Step;

// Appends the elements of one primary, or of nothing for an empty or improper operand.
// Returns true when a parenthesis opened a nested expression.
bool parsePrimary(AssemblerState& st, bool& allKnown) {
  Token& t = st.token;
  switch (t.code) {
    case TokNumber:
      append(st, TokNumber, t.value, nullptr, t.column);
      nextToken(st);
      return false;
    case TokIdentifier:
    case TokSymbol:
      if (t.symbol == nullptr) break;
      // From now on the lexer delivers this name as a symbol.
      t.symbol->code = TokSymbol;
      if (!t.symbol->valueKnown) allKnown = false;
      append(st, TokSymbol, 0, t.symbol, t.column);
      nextToken(st);
      return false;
    case TokStar:
      append(st, TokNumber, st.lineAddress, nullptr, t.column);
      nextToken(st);
      return false;
    case TokLParen:
      nextToken(st);
      return true;
    case TokString:
      append(st, TokNumber, 0, nullptr, t.column);
      addDiagnostic(st, MsgStringInExpression, st.columnCounter);
      nextToken(st);
      return false;
    default:
      if (isEmptyOperand(t.code)) return false;
      break;
  }
  addDiagnostic(st, MsgOperandExpected, st.columnCounter);
  nextToken(st);
  return false;
}

// With operandDone, the first operand has been appended already.
void parseElements(AssemblerState& st, bool& allKnown, bool operandDone) {
  // The stack lives in the state, so that an expression allocates nothing once it has grown.
  std::vector<ParseStep>& pending = st.parseSteps;
  pending.clear();
  // Start of an operand at the loosest level: open the three binary levels, then the unary one.
  auto beginSum = [&] {
    pending.push_back({Step::SumLoop});
    pending.push_back({Step::LogicalLoop});
    pending.push_back({Step::TermLoop});
  };
  beginSum();
  bool operand = !operandDone;  // true: a unary operand is to be parsed next
  for (;;) {
    if (operand) {
      Token& t = st.token;
      if (isUnaryOperator(t.code)) {
        pending.push_back({Step::Unary, t.code, t.column});
        nextToken(st);
        continue;
      }
      if (parsePrimary(st, allKnown)) {
        pending.push_back({Step::CloseParen});
        beginSum();
        continue;
      }
      operand = false;
    }
    if (pending.empty()) return;
    ParseStep p = pending.back();
    pending.pop_back();
    switch (p.step) {
      case Step::Unary:
        append(st, p.op, 0, nullptr, p.column);
        break;
      case Step::CloseParen:
        if (st.token.code == TokRParen)
          nextToken(st);
        else
          addDiagnostic(st, MsgUnmatchedParenthesis, st.columnCounter);
        break;
      case Step::TermLoop:
      case Step::LogicalLoop:
      case Step::SumLoop: {
        if (p.op != 0) append(st, p.op, 0, nullptr, p.column);
        uint8_t code = st.token.code;
        bool more = p.step == Step::TermLoop      ? isTermOperator(code)
                    : p.step == Step::LogicalLoop ? isLogicalOperator(code)
                                                  : isSumOperator(code);
        if (!more) break;
        uint8_t op = code;
        if (p.step == Step::SumLoop) op = code == TokPlus ? TokAdd : TokSub;
        if (p.step == Step::TermLoop && code == TokNot) op = TokOrNot;
        pending.push_back({p.step, op, st.token.column});
        nextToken(st);
        // The right operand starts at the next tighter level.
        if (p.step == Step::SumLoop) {
          pending.push_back({Step::LogicalLoop});
          pending.push_back({Step::TermLoop});
        } else if (p.step == Step::LogicalLoop) {
          pending.push_back({Step::TermLoop});
        }
        operand = true;
        break;
      }
    }
  }
}

SymbolRecord* symbolOf(AssemblerState& st, const StoredElement& e) {
  uint32_t index = static_cast<uint32_t>(e.symbol[0]) | static_cast<uint32_t>(e.symbol[1]) << 8 |
                   static_cast<uint32_t>(e.symbol[2]) << 16 |
                   static_cast<uint32_t>(e.symbol[3]) << 24;
  if (index == kNoSymbolIndex || index >= st.symbols.size()) return nullptr;
  return &st.symbols.record(index);
}

uint16_t valueOf(const StoredElement& e) {
  return static_cast<uint16_t>(e.valueLow | e.valueHigh << 8);
}

uint16_t applyBinary(AssemblerState& st, uint8_t op, uint16_t left, uint16_t right,
                     uint8_t column) {
  auto l = static_cast<int16_t>(left);
  auto r = static_cast<int16_t>(right);
  switch (op) {
    case TokAdd:
      return static_cast<uint16_t>(left + right);
    case TokSub:
      return static_cast<uint16_t>(left - right);
    case TokStar:
      return static_cast<uint16_t>(static_cast<uint32_t>(left) * right);
    case TokSlash:
    case TokMod: {
      if (r == 0) {
        addDiagnostic(st, MsgDivisionByZero, column);
        r = 1;
      }
      // In 32 bits, so that -32768 / -1 wraps to -32768 (remainder 0) instead of trapping.
      int32_t q = int32_t{l} / int32_t{r};
      int32_t m = int32_t{l} % int32_t{r};
      return static_cast<uint16_t>(op == TokSlash ? q : m);
    }
    case TokShl: {
      uint8_t count = static_cast<uint8_t>(right);
      return count >= 16 ? 0 : static_cast<uint16_t>(left << count);
    }
    case TokShr: {
      uint8_t count = static_cast<uint8_t>(right);
      return count >= 16 ? 0 : static_cast<uint16_t>(left >> count);
    }
    case TokAnd:
      return left & right;
    case TokOr:
      return left | right;
    case TokXor:
      return left ^ right;
    case TokOrNot:
      return static_cast<uint16_t>(left | static_cast<uint16_t>(~right));
    default:
      return left;
  }
}

bool isBinary(uint8_t kind) {
  switch (kind) {
    case TokAdd:
    case TokSub:
    case TokStar:
    case TokSlash:
    case TokMod:
    case TokShl:
    case TokShr:
    case TokAnd:
    case TokOr:
    case TokXor:
    case TokOrNot:
      return true;
    default:
      return false;
  }
}

}  // namespace

uint16_t evaluateStoredExpression(AssemblerState& st, uint16_t start) {
  const auto& block = st.expressionFile.block;
  // Entry 0 is the scratch entry below the 63 real ones.
  std::array<uint16_t, kStackEntries + 1> stack{};
  int count = 0;
  if (start >= kExpressionBlockElements) return 0;
  // The index always lies in the block for an expression this run stored; the bound keeps a
  // damaged block from reading past it.
  size_t last = valueOf(block[start]);
  if (last >= kExpressionBlockElements) last = kExpressionBlockElements - 1;
  for (size_t i = size_t{start} + 1; i <= last; ++i) {
    const StoredElement& e = block[i];
    switch (e.kind) {
      case TokNumber:
      case TokSymbol: {
        uint16_t value = valueOf(e);
        if (e.kind == TokSymbol) {
          SymbolRecord* symbol = symbolOf(st, e);
          if (symbol != nullptr && symbol->valueKnown) {
            value = symbol->value;
          } else {
            value = 0;
            addDiagnostic(st, MsgUndefinedSymbol, e.column);
          }
        }
        if (count < kStackEntries) ++count;
        stack[static_cast<size_t>(count)] = value;
        break;
      }
      case TokPlus:
        break;
      case TokMinus:
        stack[static_cast<size_t>(count)] =
            static_cast<uint16_t>(-stack[static_cast<size_t>(count)]);
        break;
      case TokNot:
        stack[static_cast<size_t>(count)] =
            static_cast<uint16_t>(~stack[static_cast<size_t>(count)]);
        break;
      case TokAssign: {
        SymbolRecord* symbol = symbolOf(st, e);
        if (symbol != nullptr) {
          symbol->value = stack[1];
          symbol->valueKnown = true;
        }
        break;
      }
      default:
        if (isBinary(e.kind)) {
          // An operator without any operand has nothing to combine.
          if (count == 0) break;
          auto below = static_cast<size_t>(count - 1);
          stack[below] = applyBinary(st, e.kind, stack[below], stack[below + 1], e.column);
          --count;
        } else {
          addDiagnostic(st, MsgUnrecognizableOperand, e.column);
        }
        break;
    }
  }
  return stack[1];
}

ExprResult parseExpression(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  Token& t = st.token;
  ExprResult result;
  bool allKnown = true;
  // Most operands are one number or one known symbol. Such an expression is evaluated at
  // once and never kept, so it need not be stored first, as long as storing it could not
  // have spilled the block; followed by anything but its end it is stored after all and
  // parsed on as usual.
  const bool single =
      (t.code == TokNumber ||
       (t.code == TokSymbol && t.symbol != nullptr && t.symbol->valueKnown)) &&
      size_t{ef.writeIndex} + 2 < kExpressionBlockElements - 1;
  ExpressionElement operand;
  if (single) {
    operand = t.code == TokNumber ? ExpressionElement{TokNumber, t.value, nullptr, t.column}
                                  : ExpressionElement{TokSymbol, 0, t.symbol, t.column};
    nextToken(st);
    if (isTerminator(st.token.code)) {
      ef.overflowed = false;
      ef.startIndex = ef.writeIndex;
      result.evaluated = true;
      result.value = operand.symbol != nullptr ? operand.symbol->value : operand.value;
      return result;
    }
  }
  append(st, TokExprStart, 0, nullptr, 0);
  // The start element is the last one appended; a spill may have moved it to index 0.
  ef.startIndex = static_cast<uint16_t>(ef.writeIndex - 1);
  if (single) appendElement(st, operand);
  parseElements(st, allKnown, single);
  if (!isTerminator(st.token.code)) {
    addDiagnostic(st, MsgOperatorExpected, st.columnCounter);
    while (!isTerminator(st.token.code)) nextToken(st);
  }
  if (ef.overflowed) {
    // Too long for one block: it cannot be kept for pass 2. Dropped here, so that no record
    // consumes it; the error was reported when it overflowed.
    ef.overflowed = false;
    ef.writeIndex = ef.startIndex;
    result.evaluated = true;
    return result;
  }
  uint16_t last = static_cast<uint16_t>(ef.writeIndex - 1);
  ef.block[ef.startIndex].valueLow = static_cast<uint8_t>(last);
  ef.block[ef.startIndex].valueHigh = static_cast<uint8_t>(last >> 8);
  if (allKnown) {
    result.value = evaluateStoredExpression(st, ef.startIndex);
    result.evaluated = true;
    ef.writeIndex = ef.startIndex;
  }
  return result;
}

void discardLastExpression(AssemblerState& st) {
  st.expressionFile.writeIndex = st.expressionFile.startIndex;
}

}  // namespace asm180
