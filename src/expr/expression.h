// Operand expressions: parsed into postfix elements, evaluated at once when every symbol is
// known, otherwise kept in the expression file for pass 2.
#pragma once

#include <cassert>
#include <cstdint>
#include <exception>
#include <vector>

#include "lex/lexer.h"

namespace asm180 {

class ExpressionFile;
struct SymbolRecord;

// What an element of a stored expression does. The values are those of the tokens the
// operators are written with, so a stored element reads like the source token it came from.
enum class ElementKind : uint8_t {
  Symbol = 20,     // push the symbol's value
  Mod = 24,        // remainder
  Assign = 27,     // store the result into the symbol (deferred equates and set symbols)
  ExprStart = 28,  // head of one expression; its value is the index of the last element
  Add = 29,
  Plus = 30,  // one operand: unchanged
  Sub = 31,
  Minus = 32,  // one operand: negation
  And = 33,
  OrNot = 34,  // NOT between two operands
  Or = 35,
  Xor = 36,
  Star = 37,   // multiplication
  Slash = 38,  // signed division
  Shl = 39,
  Shr = 40,
  Not = 41,       // one operand: complement
  Number = 46,    // push the value
  BlockEnd = 47,  // the next expression starts in the next block
};

struct ExpressionElement {
  ElementKind kind{};
  uint16_t value = 0;
  SymbolRecord* symbol = nullptr;
  uint8_t column = 0;
};

// The result of parse expression: a value known now, or an expression left stored for
// pass 2. A stored one must be taken by exactly one record, which names it by its id, to be
// evaluated in pass 2 (consume) or be dropped at once (ExpressionParser::discard); the type
// cannot be copied, so it cannot be handed to two records, and a debug build stops on a
// result dropped unconsumed. A release build keeps the type trivial and 8 bytes long, so
// that a result goes in one register.
class [[nodiscard]] ExprResult {
 public:
  const uint32_t id;     // of the stored expression; meaningful only when not evaluated
  const uint16_t value;  // meaningful only when evaluated
  const bool evaluated;

  ExprResult(const ExprResult&) = delete;
  ExprResult& operator=(const ExprResult&) = delete;
  ExprResult& operator=(ExprResult&&) = delete;
#ifdef NDEBUG
  ExprResult(ExprResult&&) noexcept = default;
  ~ExprResult() = default;
#else
  ExprResult(ExprResult&& other) noexcept
      : id(other.id), value(other.value), evaluated(other.evaluated), stored_(other.stored_) {
    other.stored_ = false;
  }
  ~ExprResult() {
    assert((!stored_ || std::uncaught_exceptions() > 0) && "expression not consumed");
  }
#endif

  // The record that evaluates the stored expression in pass 2 takes it over.
  void consume() && {
    assert(stored_ && "expression consumed twice or never stored");
    stored_ = false;
  }
  // Still waiting for its record.
  bool stored() const { return stored_; }
  // A value known now; also what an operand without an expression holds.
  static ExprResult known(uint16_t value) {
    return ExprResult(true, value, 0);
  }

 private:
  friend class ExpressionParser;
  static ExprResult kept(uint32_t id) {
    return ExprResult(false, 0, id);
  }
  ExprResult(bool evaluated, uint16_t value, uint32_t id)
      : id(id), value(value), evaluated(evaluated), stored_(!evaluated) {}
  bool stored_;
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
  ElementKind op{};  // operator to append when the right operand is complete
  bool hasOp = false;
  uint8_t column = 0;
};

// Told of every symbol that an operand names (for the cross-reference); the column is that of
// the symbol's token.
class SymbolUses {
 public:
  virtual ~SymbolUses() = default;
  virtual void used(const SymbolRecord& symbol, uint8_t column) = 0;
};

class ExpressionParser {
 public:
  // Reads tokens from the lexer, reports to the lexer's diagnostics and appends to the store.
  ExpressionParser(Lexer& lexer, ExpressionFile& store) : lexer_(lexer), store_(store) {}
  // From now on every symbol an operand names is told to uses (none: nobody is told).
  void setUses(SymbolUses* uses) { uses_ = uses; }

  // parse expression: from the current token on; "*" is lineAddress. On return the current
  // token is the first one after the expression.
  ExprResult parse(uint16_t lineAddress);
  // discard last expression: drops the stored expression that parse returned last.
  void discard(ExprResult&& stored);

 private:
  bool parsePrimary(bool& allKnown, uint16_t lineAddress);
  [[gnu::noinline]] bool emptyOperand();
  void parseElements(bool& allKnown, bool operandDone, uint16_t lineAddress);

  Lexer& lexer_;
  ExpressionFile& store_;
  SymbolUses* uses_ = nullptr;
  std::vector<ParseStep> steps_;  // reused, so that an expression allocates nothing once grown
};

}  // namespace asm180
