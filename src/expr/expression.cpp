#include "expr/expression.h"

#include <array>
#include <vector>

#include "expr/expression_file.h"

namespace asm180 {

namespace {

using enum TokenCode;
using Step = ParseStep::Step;

constexpr int kStackEntries = 63;

// The tokens that may follow an expression.
bool isTerminator(TokenCode code) {
  switch (code) {
    case TokRParen:
    case TokEndOfLine:
    case TokComma:
    case TokLBracket:
    case TokLParen:
    case TokRBracket:
    case TokEndOfFile:
    case TokBlank: return true;
    default:
      return false;
  }
}

bool isEmptyOperand(TokenCode code) {
  return code == TokComma || code == TokEndOfLine || code == TokEndOfFile;
}

bool isSumOperator(TokenCode code) {
  return code == TokPlus || code == TokMinus;
}
bool isLogicalOperator(TokenCode code) {
  return code == TokAnd || code == TokOr || code == TokXor;
}
bool isTermOperator(TokenCode code) {
  return code == TokStar || code == TokSlash || code == TokMod || code == TokShl ||
         code == TokShr || code == TokNot;
}
bool isUnaryOperator(TokenCode code) {
  return code == TokPlus || code == TokMinus || code == TokNot;
}

// The element of a one-operand operator token.
ElementKind unaryElement(TokenCode code) {
  return code == TokPlus    ? ElementKind::Plus
         : code == TokMinus ? ElementKind::Minus
                            : ElementKind::Not;
}

// The element of a two-operand operator token at its level: + and - add and subtract, NOT
// between operands is "or not"; the others keep their meaning.
ElementKind binaryElement(TokenCode code) {
  switch (code) {
    case TokPlus: return ElementKind::Add;
    case TokMinus: return ElementKind::Sub;
    case TokAnd: return ElementKind::And;
    case TokOr: return ElementKind::Or;
    case TokXor: return ElementKind::Xor;
    case TokStar: return ElementKind::Star;
    case TokSlash: return ElementKind::Slash;
    case TokMod: return ElementKind::Mod;
    case TokShl: return ElementKind::Shl;
    case TokShr: return ElementKind::Shr;
    default: return ElementKind::OrNot;  // TokNot
  }
}

uint16_t valueOf(const StoredElement& e) {
  return static_cast<uint16_t>(e.valueLow | e.valueHigh << 8);
}

uint16_t applyBinary(LineDiagnostics& diagnostics, ElementKind op, uint16_t left, uint16_t right,
                     uint8_t column) {
  auto l = static_cast<int16_t>(left);
  auto r = static_cast<int16_t>(right);
  switch (op) {
    case ElementKind::Add: return static_cast<uint16_t>(left + right);
    case ElementKind::Sub: return static_cast<uint16_t>(left - right);
    case ElementKind::Star: return static_cast<uint16_t>(static_cast<uint32_t>(left) * right);
    case ElementKind::Slash:
    case ElementKind::Mod: {
      if (r == 0) {
        diagnostics.add(MsgDivisionByZero, column);
        r = 1;
      }
      // In 32 bits, so that -32768 / -1 wraps to -32768 (remainder 0) instead of trapping.
      int32_t q = int32_t{l} / int32_t{r};
      int32_t m = int32_t{l} % int32_t{r};
      return static_cast<uint16_t>(op == ElementKind::Slash ? q : m);
    }
    case ElementKind::Shl: {
      uint8_t count = static_cast<uint8_t>(right);
      return count >= 16 ? 0 : static_cast<uint16_t>(left << count);
    }
    case ElementKind::Shr: {
      uint8_t count = static_cast<uint8_t>(right);
      return count >= 16 ? 0 : static_cast<uint16_t>(left >> count);
    }
    case ElementKind::And: return left & right;
    case ElementKind::Or: return left | right;
    case ElementKind::Xor: return left ^ right;
    case ElementKind::OrNot: return static_cast<uint16_t>(left | static_cast<uint16_t>(~right));
    default:
      return left;
  }
}

bool isBinary(ElementKind kind) {
  switch (kind) {
    case ElementKind::Add:
    case ElementKind::Sub:
    case ElementKind::Star:
    case ElementKind::Slash:
    case ElementKind::Mod:
    case ElementKind::Shl:
    case ElementKind::Shr:
    case ElementKind::And:
    case ElementKind::Or:
    case ElementKind::Xor:
    case ElementKind::OrNot: return true;
    default:
      return false;
  }
}

}  // namespace

uint16_t ExpressionFile::evaluate(uint16_t start) {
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
      case ElementKind::Number:
      case ElementKind::Symbol: {
        uint16_t value = valueOf(e);
        if (e.kind == ElementKind::Symbol) {
          SymbolRecord* symbol = symbolOf(e);
          if (symbol != nullptr && symbol->valueKnown) {
            value = symbol->value;
          } else {
            value = 0;
            diagnostics_.add(MsgUndefinedSymbol, e.column);
          }
        }
        if (count < kStackEntries) ++count;
        stack[static_cast<size_t>(count)] = value;
        break;
      }
      case ElementKind::Plus: break;
      case ElementKind::Minus:
        stack[static_cast<size_t>(count)] =
            static_cast<uint16_t>(-stack[static_cast<size_t>(count)]);
        break;
      case ElementKind::Not:
        stack[static_cast<size_t>(count)] =
            static_cast<uint16_t>(~stack[static_cast<size_t>(count)]);
        break;
      case ElementKind::Assign: {
        SymbolRecord* symbol = symbolOf(e);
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
          stack[below] =
              applyBinary(diagnostics_, e.kind, stack[below], stack[below + 1], e.column);
          --count;
        } else {
          diagnostics_.add(MsgUnrecognizableOperand, e.column);
        }
        break;
    }
  }
  return stack[1];
}

// Appends the elements of one primary, or of nothing for an empty or improper operand.
// Returns true when a parenthesis opened a nested expression.
bool ExpressionParser::parsePrimary(bool& allKnown, uint16_t lineAddress) {
  Token& t = lexer_.token();
  switch (t.code) {
    case TokNumber:
      store_.appendElement({ElementKind::Number, t.value, nullptr, t.column});
      lexer_.nextToken();
      return false;
    case TokIdentifier:
    case TokSymbol:
      if (t.symbol == nullptr) break;
      // From now on the lexer delivers this name as a symbol.
      t.symbol->code = SymbolCode::Symbol;
      if (!t.symbol->valueKnown) allKnown = false;
      if (uses_ != nullptr) uses_->used(*t.symbol, t.column);
      store_.appendElement({ElementKind::Symbol, 0, t.symbol, t.column});
      lexer_.nextToken();
      return false;
    case TokStar:
      store_.appendElement({ElementKind::Number, lineAddress, nullptr, t.column});
      lexer_.nextToken();
      return false;
    case TokLParen: lexer_.nextToken(); return true;
    case TokString:
      store_.appendElement({ElementKind::Number, 0, nullptr, t.column});
      lexer_.diagnostics().add(MsgStringInExpression, lexer_.columnCounter());
      lexer_.nextToken();
      return false;
    default:
      if (isEmptyOperand(t.code)) return emptyOperand();
      break;
  }
  lexer_.diagnostics().add(MsgOperandExpected, lexer_.columnCounter());
  lexer_.nextToken();
  return false;
}

// Nothing is appended. Right after a one-operand operator the operand is missing, and is
// reported: so a forward use of a label named NOT, still the operator there, is never a
// silent 0.
bool ExpressionParser::emptyOperand() {
  if (!steps_.empty() && steps_.back().step == Step::Unary)
    lexer_.diagnostics().add(MsgOperandExpected, lexer_.columnCounter());
  return false;
}

// With operandDone, the first operand has been appended already.
void ExpressionParser::parseElements(bool& allKnown, bool operandDone, uint16_t lineAddress) {
  std::vector<ParseStep>& pending = steps_;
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
      Token& t = lexer_.token();
      if (isUnaryOperator(t.code)) {
        pending.push_back({Step::Unary, unaryElement(t.code), true, t.column});
        lexer_.nextToken();
        continue;
      }
      if (parsePrimary(allKnown, lineAddress)) {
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
      case Step::Unary: store_.appendElement({p.op, 0, nullptr, p.column}); break;
      case Step::CloseParen:
        if (lexer_.code() == TokRParen)
          lexer_.nextToken();
        else
          lexer_.diagnostics().add(MsgUnmatchedParenthesis, lexer_.columnCounter());
        break;
      case Step::TermLoop:
      case Step::LogicalLoop:
      case Step::SumLoop: {
        if (p.hasOp) store_.appendElement({p.op, 0, nullptr, p.column});
        TokenCode code = lexer_.code();
        bool more = p.step == Step::TermLoop      ? isTermOperator(code)
                    : p.step == Step::LogicalLoop ? isLogicalOperator(code)
                                                  : isSumOperator(code);
        if (!more) break;
        pending.push_back({p.step, binaryElement(code), true, lexer_.token().column});
        lexer_.nextToken();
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

ExprResult ExpressionParser::parse(uint16_t lineAddress) {
  ExpressionFile& ef = store_;
  Token& t = lexer_.token();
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
    operand = t.code == TokNumber
                  ? ExpressionElement{ElementKind::Number, t.value, nullptr, t.column}
                  : ExpressionElement{ElementKind::Symbol, 0, t.symbol, t.column};
    if (uses_ != nullptr && operand.symbol != nullptr) uses_->used(*operand.symbol, t.column);
    lexer_.nextToken();
    if (isTerminator(lexer_.code())) {
      ef.overflowed = false;
      ef.startIndex = ef.writeIndex;
      return ExprResult::known(operand.symbol != nullptr ? operand.symbol->value : operand.value);
    }
  }
  ef.beginExpression();
  if (single) ef.appendElement(operand);
  parseElements(allKnown, single, lineAddress);
  if (!isTerminator(lexer_.code())) {
    lexer_.diagnostics().add(MsgOperatorExpected, lexer_.columnCounter());
    while (!isTerminator(lexer_.code())) lexer_.nextToken();
  }
  if (ef.overflowed) {
    // Too long for one block: it cannot be kept for pass 2. Dropped here, so that no record
    // consumes it; the error was reported when it overflowed.
    ef.overflowed = false;
    ef.writeIndex = ef.startIndex;
    return ExprResult::known(0);
  }
  uint16_t last = static_cast<uint16_t>(ef.writeIndex - 1);
  ef.block[ef.startIndex].valueLow = static_cast<uint8_t>(last);
  ef.block[ef.startIndex].valueHigh = static_cast<uint8_t>(last >> 8);
  if (!allKnown) return ExprResult::kept(ef.keep());
  uint16_t value = ef.evaluate(ef.startIndex);
  ef.writeIndex = ef.startIndex;
  return ExprResult::known(value);
}

void ExpressionParser::discard(ExprResult&& stored) {
  std::move(stored).consume();
  store_.dropKept();
}

}  // namespace asm180
