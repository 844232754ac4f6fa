#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"

namespace asm180::test {
namespace {

struct EvalCase {
  const char* text;
  uint16_t value;
  DiagList diagnostics;
};

// X is 5 and Y is 3; every expression is known in pass 1. Columns are those of the current
// column when the parser reports, or of the operator's token for evaluation warnings.
const EvalCase kEvalCases[] = {
    // Precedence: AND, OR, XOR bind more tightly than + and -, less than * and /.
    {"2+3*4", 14, {}},
    {"2*3+4", 10, {}},
    {"(2+3)*4", 20, {}},
    {"1+2&3", 3, {}},
    {"6&3+1", 3, {}},
    {"1|2^3", 0, {}},
    {"2+3 AND 6", 4, {}},
    {"10-2-3", 5, {}},
    {"X*2+Y", 13, {}},
    // Unary operators bind to the operand that follows.
    {"-2*3", 0xFFFA, {}},
    {"3*(-2)", 0xFFFA, {}},
    {"--5", 5, {}},
    {"~0", 0xFFFF, {}},
    {"NOT 0", 0xFFFF, {}},
    {"+7", 7, {}},
    // NOT between operands is "or not".
    {"5 NOT 1", 0xFFFF, {}},
    {"4 ~ 0FFFEH", 5, {}},
    // Signed division truncates toward zero; the remainder follows the left operand.
    {"7/2", 3, {}},
    {"-7/2", 0xFFFD, {}},
    {"-7 MOD 2", 0xFFFF, {}},
    {"7 % -2", 1, {}},
    {"7/0", 7, {{"division by 0--1 substituted", 2}}},
    {"7 MOD 0", 0, {{"division by 0--1 substituted", 3}}},
    {"-32768/-1", 0x8000, {}},
    {"-32768 MOD -1", 0, {}},
    // Logical shifts by the low 8 bits of the count.
    {"1 SHL 15", 0x8000, {}},
    {"1 SHL 16", 0, {}},
    {"8000H SHR 15", 1, {}},
    {"8000H >> 1", 0x4000, {}},
    {"1 << 3", 8, {}},
    {"3 SHL 256", 3, {}},
    {"0FFFFH+1", 0, {}},
    {"256*256", 0, {}},
    // Empty and improper operands. A one-operand operator without its operand says so: a
    // forward use of a label named NOT would otherwise be a silent 0.
    {"", 0, {}},
    {"5+", 5, {}},
    {"+", 0, {{"improperly formed expression--operand expected", 2}}},
    {"NOT", 0, {{"improperly formed expression--operand expected", 4}}},
    {"1+~", 0xFFFE, {{"improperly formed expression--operand expected", 4}}},
    {"\"AB\"", 0, {{"string not allowed in expression", 4}}},
    {"5 6", 5, {{"improperly formed expression--operator expected", 3}}},
    {"A+1", 1, {{"improperly formed expression--operand expected", 1}}},
    {"(1+2", 3, {{"unmatched parenthesis", 5}}},  // reported once the line end is current
    {"X > Y", 5, {{"improperly formed expression--operator expected", 3}}},
};

TEST(ExpressionEvaluation, ValuesAndDiagnosticsOfKnownExpressions) {
  for (const EvalCase& c : kEvalCases) {
    ExprFixture f(std::string(c.text) + "\n");
    f.define("X", 5);
    f.define("Y", 3);
    Parsed r = f.parse();
    EXPECT_TRUE(r.evaluated) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(f.diagnostics(), c.diagnostics) << c.text;
    EXPECT_EQ(f.p1->code(), TokEndOfLine) << c.text;
    EXPECT_EQ(f.run->expressions.writeIndex, 0) << c.text << ": evaluated elements stay";
  }
}

TEST(ExpressionEvaluation, ALastLineWithoutLineEndReportsAtTheColumnOfOne) {
  for (const char* end : {"\n", ""}) {
    ExprFixture f(std::string("(1+2") + end);
    EXPECT_EQ(f.parse().value, 3);
    EXPECT_EQ(f.diagnostics(), (DiagList{{"unmatched parenthesis", 5}}))
        << testing::PrintToString(end);
  }
}

TEST(ExpressionEvaluation, StarIsTheAddressOfTheStatement) {
  for (auto [text, value] : {std::pair{"*+1", 0x1235}, {"2**", 0x2468}}) {
    ExprFixture f(std::string(text) + "\n");
    f.p1->lineAddress = 0x1234;
    f.p1->LocationCounter = 0x1240;
    Parsed r = f.parse();
    EXPECT_TRUE(r.evaluated);
    EXPECT_EQ(r.value, value) << text;
  }
}

TEST(ExpressionEvaluation, StopsAtTheFirstTokenAfterTheExpression) {
  ExprFixture f("1+2,3\n");
  EXPECT_EQ(f.parse().value, 3);
  EXPECT_EQ(f.p1->code(), TokComma);
  f.p1->nextToken();
  EXPECT_EQ(f.parse().value, 3);
  EXPECT_TRUE(f.diagnostics().empty());
}

TEST(ExpressionEvaluation, FullStackOverwritesItsTopEntry) {
  // 1+(2+(3+...(69+70)...)) pushes 70 operands before the first addition: 63 entries hold
  // 1 to 62 and then the last value pushed, 70.
  std::string text;
  for (int i = 1; i < 70; ++i) text += std::to_string(i) + "+(";
  text += "70" + std::string(69, ')');
  ExprFixture f(text + "\n");
  Parsed r = f.parse();
  EXPECT_EQ(r.value, 62 * 63 / 2 + 70);
  EXPECT_TRUE(f.diagnostics().empty());
}

TEST(ExpressionDeferral, UnknownSymbolKeepsTheElementsForPass2) {
  ExprFixture f("LATER+1\n");
  ExprResult r = f.p1->parseOperand();
  EXPECT_FALSE(r.evaluated);
  SymbolRecord* later = f.symbol("LATER");
  EXPECT_EQ(tokenCode(later->code), TokSymbol) << "a name used in an expression becomes a symbol";
  ExpressionFile& ef = f.run->expressions;
  EXPECT_EQ(ef.startIndex, 0);
  EXPECT_EQ(ef.writeIndex, 4);  // start, LATER, 1, +
  later->value = 9;
  later->valueKnown = true;
  EXPECT_EQ(f.run->expressions.evaluate(ef.startIndex), 10);
  f.p1->parser.discard(std::move(r));
  EXPECT_EQ(ef.writeIndex, 0);
}

TEST(ExpressionDeferral, UndefinedSymbolInPass2IsZeroWithWarning40) {
  ExprFixture f("  NEVER*2+3\n");
  ASSERT_FALSE(f.parse().evaluated);
  EXPECT_EQ(f.run->expressions.evaluate(f.run->expressions.startIndex), 3);
  EXPECT_EQ(f.diagnostics(), (DiagList{{"undefined symbol on second pass", 3}}));
}

TEST(ExpressionLimits, ParenthesesNestedFiftyThousandDeep) {
  const size_t depth = 50000;
  ExprFixture f(std::string(depth, '(') + "7" + std::string(depth, ')') + "\n");
  Parsed r = f.parse();
  EXPECT_TRUE(r.evaluated);
  EXPECT_EQ(r.value, 7);
  EXPECT_TRUE(f.diagnostics().empty());
  EXPECT_EQ(f.p1->code(), TokEndOfLine);
}

TEST(ExpressionLimits, ThirtyThousandUnclosedParentheses) {
  ExprFixture f(std::string(30000, '(') + "7\n");
  Parsed r = f.parse();
  EXPECT_EQ(r.value, 7);
  // The line keeps 256 diagnostics, every one warning 11.
  ASSERT_EQ(f.run->diagnostics.count, 256);
  for (auto d : f.diagnostics()) EXPECT_EQ(d.first, "unmatched parenthesis");
}

TEST(ExpressionLimits, ALongChainOfUnaryOperatorsWithinOneBlock) {
  ExprFixture f(std::string(1000, '-') + "5\n");
  Parsed r = f.parse();
  EXPECT_EQ(r.value, 5);
  EXPECT_TRUE(f.diagnostics().empty());
}

TEST(ExpressionLimits, ExpressionLongerThanABlockIsDroppedWithError21) {
  // 600 operands and 599 operators do not fit into the 1023 elements of a block, known or not.
  for (const char* first : {"1", "LATER"}) {
    std::string text = first;
    for (int i = 1; i < 600; ++i) text += "+1";
    ExprFixture f(text + ",LATER+2\n");
    Parsed r = f.parse();
    EXPECT_TRUE(r.evaluated) << "no record may consume what was not stored";
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(f.diagnostics(), (DiagList{{"exprlist lost sync--assembler failure", 0}}));
    EXPECT_EQ(f.p1->code(), TokComma);
    ExpressionFile& ef = f.run->expressions;
    EXPECT_EQ(ef.writeIndex, 0);
    EXPECT_TRUE(f.temporaryFiles().empty());
    // The store goes on normally with the next expression.
    f.p1->nextToken();
    EXPECT_FALSE(f.parse().evaluated);
    EXPECT_EQ(ef.writeIndex, 4);
  }
}

}  // namespace
}  // namespace asm180::test
