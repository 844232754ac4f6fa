#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex_fixture.h"

namespace asm180 {
namespace {

using test::LexFixture;
using test::renderToken;

// Every token up to and including the first end of file, as rendered text.
std::string scanAll(LexFixture& f) {
  std::string out;
  for (int guard = 0; guard < 100000; ++guard) {
    f.scan();
    if (!out.empty()) out += ' ';
    out += renderToken(f.st.token);
    if (f.st.token.code == TokEndOfFile) return out;
  }
  return out + " ...no end of file";
}

struct LexCase {
  std::string source;
  const char* tokens;
  const char* diagnostics;
};

void PrintTo(const LexCase& c, std::ostream* os) { *os << test::printable(c.source); }

class LexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, GiveTokensAndDiagnostics) {
  const LexCase& c = GetParam();
  LexFixture f(c.source);
  EXPECT_EQ(scanAll(f), c.tokens) << test::printable(c.source);
  EXPECT_EQ(f.diagnostics(), c.diagnostics) << test::printable(c.source);
}

// Columns: a token starts at columnCounter + 1; a diagnostic of the lexer carries
// columnCounter as it stands when the problem is seen.
INSTANTIATE_TEST_SUITE_P(
    Statements, LexerCases,
    ::testing::Values(
        // The comment ends at the line end; its column rule moves the line end back by 2.
        LexCase{"LABEL: LD A,0FFH ; load\n",
                "LABEL:@1 _@7 LD/121@8 _@10 A/68@11 ,@12 n255@13 _@17 _@18 $@16 EOF@1", ""},
        LexCase{"ABCDEFGHIJ ABCDEFGHXX\n", "ABCDEFGH/67@1 _@11 ABCDEFGH/67@12 $@22 EOF@1", ""},
        LexCase{"LABEL : NOP\n", "LABEL/67@1 _@6 _@7 NOP/127@9 $@12 EOF@1", "30@6"},
        LexCase{"A: B:C:\n", "A:@1 _@3 B:@4 C:@6 $@8 EOF@1", ""},
        LexCase{"ABCDEFGHIJ: X\n", "ABCDEFGH:@1 _@12 X/67@13 $@14 EOF@1", ""},
        LexCase{"b'101 BC B\n", "n5@1 _@6 BC/77@7 _@9 B/70@10 $@11 EOF@1", ""},
        LexCase{"_X .Y X.1 A_B .end\n",
                "_X/67@1 _@3 .Y/67@4 _@6 X.1/67@7 _@10 A_B/67@11 _@14 .END/17@15 $@19 EOF@1", ""},
        LexCase{" \t \tNOP", "_@1 NOP/127@5 EOF@8", ""},
        // Operator words reach the operator rows in any case; the dotted rows only as
        // written.
        LexCase{"and And AND AND..... xor Or",
                "AND/33@1 _@4 AND/33@5 _@8 AND/33@9 _@12 AND...../94@13 _@21 XOR/36@22 _@25 "
                "OR/35@26 EOF@28",
                ""},
        LexCase{"&|^~%<<>> <>=#@+-*/()[],\n",
                "&@1 |@2 ^@3 ~@4 %@5 <<@6 >>@8 _@10 <@11 >@12 =@13 #@14 @@15 +@16 -@17 *@18 "
                "/@19 (@20 )@21 [@22 ]@23 ,@24 $@25 EOF@1",
                ""}));

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LexerCases,
    ::testing::Values(LexCase{"A\r\nB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"A\r\n\fB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"A\r\f\nB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"A\rB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"A\r\rB", "A/68@1 $@2 $@1 B/70@1 EOF@2", ""},
                      // LF LF is two line ends: an empty line is a statement of its own.
                      LexCase{"A\n\nB\n", "A/68@1 $@2 $@1 B/70@1 $@2 EOF@1", ""},
                      LexCase{"A\n\fB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"A\f\nB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"A\n\r\nB", "A/68@1 $@2 $@1 B/70@1 EOF@2", ""},
                      LexCase{"\r\n", "$@1 EOF@1", ""}, LexCase{"", "EOF@1", ""},
                      LexCase{"NOP", "NOP/127@1 EOF@4", ""}));

INSTANTIATE_TEST_SUITE_P(
    CharactersAndStrings, LexerCases,
    ::testing::Values(
        LexCase{"'A'\n", "n65@1 $@4 EOF@1", ""}, LexCase{"'\\n'\n", "n10@1 $@5 EOF@1", ""},
        LexCase{"'\\x41'\n", "n65@1 $@7 EOF@1", ""},
        LexCase{"'\\101'\n", "n65@1 $@7 EOF@1", ""},
        LexCase{"'\\400'\n", "n0@1 $@7 EOF@1", ""},
        LexCase{"'\\q'\n", "n0@1 $@5 EOF@1", "15@2 28@4"},
        LexCase{"'AB\n", "n65@1 $@4 EOF@1", "28@3"},
        LexCase{"'ABC' X\n", "n65@1 _@6 X/67@7 $@8 EOF@1", "28@5"},
        LexCase{"'", "n26@1 EOF@3", "28@2"}, LexCase{"'\\", "n0@1 EOF@3", "15@2 28@2"},
        LexCase{"\"\"\n", "s''@1 $@3 EOF@1", ""},
        LexCase{"\"ab\ncd\"\n", "s'ab\\x0Acd'@1 $@8 EOF@1", ""},
        LexCase{"\"\\t\\\"\\\\\\'\\o\\b\\r\\f\\n\\x4g\\7\\0101\"",
                "s'\\x09\"\\x5C'\\x00\\x08\\x0D\\x0C\\x0A\\x04g\\x07\\x081'@1 EOF@32", ""},
        LexCase{"\"\\T\\X41\"", "s'\\x09A'@1 EOF@9", ""},
        LexCase{"\"a\\qb\"", "s'a\\x00qb'@1 EOF@7", "15@3"}));

INSTANTIATE_TEST_SUITE_P(
    BadCharactersAndComments, LexerCases,
    ::testing::Values(
        LexCase{std::string("\0?X\n", 4), "_@1 _@2 X/67@3 $@4 EOF@1", "30@0 30@1"},
        LexCase{std::string("; a\0B\n", 6), "_@1 _@1 B/70@2 $@3 EOF@1", "30@0"},
        LexCase{"\x80\xFF A", "_@1 _@2 A/68@4 EOF@5", "30@0 30@1"},
        LexCase{"!:\\`{}\x7F", "_@1 _@2 _@3 _@4 _@5 _@6 _@7 EOF@8",
                "30@0 30@1 30@2 30@3 30@4 30@5 30@6"},
        LexCase{"NOP;x\tyz\n", "NOP/127@1 _@4 $@2 EOF@1", ""},
        LexCase{"A ;c\n", "A/68@1 _@2 _@3 $@3 EOF@1", ""},
        LexCase{";c\n", "_@1 $@1 EOF@1", ""},
        LexCase{"; \xE9t\xE9\nB", "_@1 $@1 B/70@1 EOF@2", ""}));

}  // namespace
}  // namespace asm180
