#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex_fixture.h"

namespace asm180 {
namespace {

using enum TokenCode;

using test::LexFixture;
using test::renderToken;

// Every token up to and including the first end of file, as rendered text.
std::string scanAll(LexFixture& f) {
  std::string out;
  for (int guard = 0; guard < 100000; ++guard) {
    f.scan();
    if (!out.empty()) out += ' ';
    out += renderToken(f.lexer.token());
    if (f.lexer.token().code == TokEndOfFile) return out;
  }
  return out + " ...no end of file";
}

struct LexCase {
  const char* name;  // of the test case
  std::string source;
  const char* tokens;
  const char* diagnostics;
};

void PrintTo(const LexCase& c, std::ostream* os) {
  *os << test::printable(c.source);
}

std::string caseName(const ::testing::TestParamInfo<LexCase>& info) {
  return info.param.name;
}

class LexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, GiveTokensAndDiagnostics) {
  const LexCase& c = GetParam();
  LexFixture f(c.source);
  EXPECT_EQ(scanAll(f), c.tokens) << test::printable(c.source);
  EXPECT_EQ(f.diagnostics(), c.diagnostics) << test::printable(c.source);
}

// Columns: a token starts at columnCounter + 1; a diagnostic of the lexer carries
// columnCounter as it stands when the problem is seen, except that an unrecognized
// character is reported at its own column.
INSTANTIATE_TEST_SUITE_P(
    Statements, LexerCases,
    ::testing::Values(
        // The comment ends at the line end; its column rule moves the line end back by 2.
        LexCase{"LabelInstructionAndComment", "LABEL: LD A,0FFH ; load\n",
                "LABEL:@1 _@7 LD/121@8 _@10 A/68@11 ,@12 n255@13 _@17 _@18 $@16 EOF@1", ""},
        LexCase{"NamesCutToEightCharacters", "ABCDEFGHIJ ABCDEFGHXX\n",
                "ABCDEFGH/67@1 _@11 ABCDEFGH/67@12 $@22 EOF@1", ""},
        LexCase{"ColonAfterABlank", "LABEL : NOP\n", "LABEL/67@1 _@6 _@7 NOP/127@9 $@12 EOF@1",
                "unrecognized character--blank substituted@7"},
        LexCase{"SeveralLabels", "A: B:C:\n", "A:@1 _@3 B:@4 C:@6 $@8 EOF@1", ""},
        LexCase{"LongLabelCutToEightCharacters", "ABCDEFGHIJ: X\n",
                "ABCDEFGH:@1 _@12 X/67@13 $@14 EOF@1", ""},
        LexCase{"BinaryPrefixBeforeRegisterNames", "b'101 BC B\n",
                "n5@1 _@6 BC/77@7 _@9 B/70@10 $@11 EOF@1", ""},
        LexCase{"UnderscoreAndDotInNames", "_X .Y X.1 A_B .end\n",
                "_X/67@1 _@3 .Y/67@4 _@6 X.1/67@7 _@10 A_B/67@11 _@14 .END/17@15 $@19 EOF@1", ""},
        LexCase{"BlanksAndTabsAreOneToken", " \t \tNOP", "_@1 NOP/127@5 EOF@8", ""},
        // Operator words reach the operator rows in any case; the dotted rows only as
        // written.
        LexCase{"OperatorWordsInAnyCase", "and And AND AND..... xor Or",
                "AND/33@1 _@4 AND/33@5 _@8 AND/33@9 _@12 AND...../94@13 _@21 XOR/36@22 _@25 "
                "OR/35@26 EOF@28",
                ""},
        LexCase{"OperatorCharacters", "&|^~%<<>> <>=#@+-*/()[],\n",
                "&@1 |@2 ^@3 ~@4 %@5 <<@6 >>@8 _@10 <@11 >@12 =@13 #@14 @@15 +@16 -@17 *@18 "
                "/@19 (@20 )@21 [@22 ]@23 ,@24 $@25 EOF@1",
                ""}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    LineEnds, LexerCases,
    ::testing::Values(LexCase{"CrLf", "A\r\nB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"CrLfFf", "A\r\n\fB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"CrFfLf", "A\r\f\nB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"CrAlone", "A\rB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"CrCrIsTwoLines", "A\r\rB", "A/68@1 $@2 $@1 B/70@1 EOF@2", ""},
                      // LF LF is two line ends: an empty line is a statement of its own.
                      LexCase{"LfLfIsTwoLines", "A\n\nB\n", "A/68@1 $@2 $@1 B/70@1 $@2 EOF@1", ""},
                      LexCase{"LfFf", "A\n\fB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"FfLf", "A\f\nB", "A/68@1 $@2 B/70@1 EOF@2", ""},
                      LexCase{"LfCrLfIsTwoLines", "A\n\r\nB", "A/68@1 $@2 $@1 B/70@1 EOF@2", ""},
                      LexCase{"LineEndAlone", "\r\n", "$@1 EOF@1", ""},
                      LexCase{"EmptyInput", "", "EOF@1", ""},
                      LexCase{"NoFinalLineEnd", "NOP", "NOP/127@1 EOF@4", ""}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    CharactersAndStrings, LexerCases,
    ::testing::Values(
        LexCase{"CharacterConstant", "'A'\n", "n65@1 $@4 EOF@1", ""},
        LexCase{"EscapedLineFeed", "'\\n'\n", "n10@1 $@5 EOF@1", ""},
        LexCase{"HexEscape", "'\\x41'\n", "n65@1 $@7 EOF@1", ""},
        LexCase{"OctalEscape", "'\\101'\n", "n65@1 $@7 EOF@1", ""},
        LexCase{"OctalEscapeWrapsToEightBits", "'\\400'\n", "n0@1 $@7 EOF@1", ""},
        LexCase{"UnknownEscape", "'\\q'\n", "n0@1 $@5 EOF@1",
                "unimplemented escape sequence@2 | not a valid character constant@4"},
        LexCase{"UnclosedCharacterConstant", "'AB\n", "n65@1 $@4 EOF@1",
                "not a valid character constant@3"},
        // An apostrophe at a line end leaves the line end, and so the next line, alone.
        LexCase{"ApostropheAtLineEnd", "'\nB\n", "n0@1 $@2 B/70@1 $@2 EOF@1",
                "not a valid character constant@1"},
        LexCase{"ApostropheBeforeCrLf", "X '\r\nB", "X/67@1 _@2 n0@3 $@4 B/70@1 EOF@2",
                "not a valid character constant@3"},
        LexCase{"TooManyCharactersInConstant", "'ABC' X\n", "n65@1 _@6 X/67@7 $@8 EOF@1",
                "not a valid character constant@5"},
        LexCase{"ApostropheAtEndOfInput", "'", "n26@1 EOF@3", "not a valid character constant@2"},
        LexCase{"BackslashAtEndOfInput", "'\\", "n0@1 EOF@3",
                "unimplemented escape sequence@2 | not a valid character constant@2"},
        LexCase{"EmptyString", "\"\"\n", "s''@1 $@3 EOF@1", ""},
        LexCase{"StringAcrossLineEnd", "\"ab\ncd\"\n", "s'ab\\x0Acd'@1 $@8 EOF@1", ""},
        LexCase{"EveryStringEscape", "\"\\t\\\"\\\\\\'\\o\\b\\r\\f\\n\\x4g\\7\\0101\"",
                "s'\\x09\"\\x5C'\\x00\\x08\\x0D\\x0C\\x0A\\x04g\\x07\\x081'@1 EOF@32", ""},
        LexCase{"UpperCaseEscapes", "\"\\T\\X41\"", "s'\\x09A'@1 EOF@9", ""},
        LexCase{"UnknownEscapeInString", "\"a\\qb\"", "s'a\\x00qb'@1 EOF@7",
                "unimplemented escape sequence@3"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    BadCharactersAndComments, LexerCases,
    ::testing::Values(
        LexCase{"NulAndQuestionMark", std::string("\0?X\n", 4), "_@1 _@2 X/67@3 $@4 EOF@1",
                "unrecognized character--blank substituted@1 | unrecognized character--blank "
                "substituted@2"},
        LexCase{"NulEndsComment", std::string("; a\0B\n", 6), "_@1 _@1 B/70@2 $@3 EOF@1",
                "unrecognized character--blank substituted@1"},
        LexCase{"EightBitCharacters", "\x80\xFF A", "_@1 _@2 A/68@4 EOF@5",
                "unrecognized character--blank substituted@1 | unrecognized character--blank "
                "substituted@2"},
        LexCase{"PunctuationOutsideTheLanguage", "!:\\`{}\x7F", "_@1 _@2 _@3 _@4 _@5 _@6 _@7 EOF@8",
                "unrecognized character--blank substituted@1 | unrecognized character--blank "
                "substituted@2 | unrecognized character--blank substituted@3 | unrecognized "
                "character--blank substituted@4 | unrecognized character--blank substituted@5 | "
                "unrecognized character--blank substituted@6 | unrecognized character--blank "
                "substituted@7"},
        LexCase{"CommentWithTab", "NOP;x\tyz\n", "NOP/127@1 _@4 $@2 EOF@1", ""},
        LexCase{"CommentAfterBlank", "A ;c\n", "A/68@1 _@2 _@3 $@3 EOF@1", ""},
        LexCase{"CommentAtLineStart", ";c\n", "_@1 $@1 EOF@1", ""},
        LexCase{"EightBitCharactersInComment", "; \xE9t\xE9\nB", "_@1 $@1 B/70@1 EOF@2", ""}),
    caseName);

}  // namespace
}  // namespace asm180

namespace asm180 {
namespace {

struct NumberCase {
  const char* text;
  uint16_t value;
  uint8_t nextColumn;       // where the token after the literal starts
  const char* diagnostics;  // at the literal's column, 1
};

TEST(LexerNumbers, BasesSuffixesPrefixesAndWrapping) {
  const NumberCase cases[] = {
      {"0FFH", 255, 5, ""},
      {"0ffh", 255, 5, ""},
      {"1010B", 10, 6, ""},
      {"1010b", 10, 6, ""},
      {"377Q", 255, 5, ""},
      {"377O", 255, 5, ""},
      {"377o", 255, 5, ""},
      {"0377", 255, 5, ""},
      {"12", 12, 3, ""},
      {"12D", 12, 4, ""},
      {"19", 19, 3, ""},
      {"1FH", 31, 4, ""},
      {"0ABH", 171, 5, ""},
      {"101BH", 0x101B, 6, ""},
      {"0B", 0, 3, ""},
      {"0D", 0, 3, ""},
      {"0", 0, 2, ""},
      // A digit outside the base ends the conversion, with the warning of the base; the
      // value is that of the digits before it.
      {"12AB", 1, 5, "illegal char in binary constant@1"},
      {"09", 0, 3, "illegal char in octal constant@1"},
      {"8Q", 0, 3, "illegal char in octal constant@1"},
      {"0b101", 0, 6, "illegal char in octal constant@1"},
      {"1AD", 1, 4, "illegal char in decimal constant@1"},
      {"12F", 12, 4, "illegal char in decimal constant@1"},
      {"0FF", 0, 4, "illegal char in octal constant@1"},
      // Letters beyond F and other characters end the literal.
      {"12G", 12, 3, ""},
      {"1.5", 1, 2, ""},
      {"1_2", 1, 2, ""},
      {"0x1F", 31, 5, ""},
      {"0X1f", 31, 5, ""},
      {"$FF", 255, 4, ""},
      {"$1234G", 0x1234, 6, ""},
      {"H'1F", 31, 5, ""},
      {"h'1f", 31, 5, ""},
      {"X'1F", 31, 5, ""},
      {"x'ffff", 0xFFFF, 7, ""},
      {"D'99", 99, 5, ""},
      {"d'9A", 9, 4, ""},
      {"O'17", 15, 5, ""},
      {"Q'18", 1, 4, ""},
      {"B'101", 5, 6, ""},
      {"b'102", 2, 5, ""},
      // A prefix without a digit is 0 and says so; "$" alone has a message of its own.
      {"0x", 0, 3, "missing digit after number prefix@1"},
      {"0xG", 0, 3, "missing digit after number prefix@1"},
      {"H'", 0, 3, "missing digit after number prefix@1"},
      {"B'", 0, 3, "missing digit after number prefix@1"},
      {"B'2", 0, 3, "missing digit after number prefix@1"},
      {"$", 0, 2, "missing hexadecimal digit after $@1"},
      {"$G", 0, 2, "missing hexadecimal digit after $@1"},
      // 16 bits, wrapping silently.
      {"65535", 65535, 6, ""},
      {"65536", 0, 6, ""},
      {"70000", 4464, 6, ""},
      {"0FFFFFH", 0xFFFF, 8, ""},
      {"$12345", 0x2345, 7, ""},
  };
  for (const NumberCase& c : cases) {
    LexFixture f(std::string(c.text) + " ");
    f.scan();
    EXPECT_EQ(f.lexer.token().code, TokNumber) << c.text;
    EXPECT_EQ(f.lexer.token().value, c.value) << c.text;
    EXPECT_EQ(f.lexer.token().column, 1) << c.text;
    EXPECT_EQ(f.diagnostics(), c.diagnostics) << c.text;
    f.scan();
    EXPECT_EQ(f.lexer.token().column, c.nextColumn) << c.text;
  }
}

TEST(LexerStrings, UnterminatedStringAtTheEndFillsWithCharacter26) {
  LexFixture f("X \"abc");
  f.scan();
  f.scan();
  f.scan();
  EXPECT_EQ(f.lexer.token().code, TokString);
  EXPECT_EQ(f.lexer.token().value, 254);
  EXPECT_EQ(f.lexer.token().text, "abc" + std::string(251, '\x1A'));
  // The quote stands in column 3; 255 characters were read after it.
  EXPECT_EQ(f.diagnostics(), "string > 255 characters@1");  // 2 + 1 + 254 = 257, 8 bits
  f.scan();
  EXPECT_EQ(f.lexer.token().code, TokEndOfFile);
  EXPECT_TRUE(f.p1.endOfSource());
}

TEST(LexerStrings, StopAfter254CharactersAndGoOnWithTheRest) {
  const std::string body(254, 'x');
  {
    LexFixture f("\"" + body + "\"\n");
    f.scan();
    EXPECT_EQ(f.lexer.token().text, body);
    EXPECT_EQ(f.lexer.token().value, 254);
    EXPECT_EQ(f.diagnostics(), "");
    f.scan();
    EXPECT_EQ(f.lexer.token().code, TokEndOfLine);
  }
  {
    // The 255th character is left for the next token; the closing quote then opens a
    // string that runs to the end of the input.
    LexFixture f("\"" + body + "y\"\n");
    f.scan();
    EXPECT_EQ(f.lexer.token().text, body);
    EXPECT_EQ(f.diagnostics(), "string > 255 characters@255");
    f.scan();
    EXPECT_EQ(test::renderToken(f.lexer.token()), "Y/67@0");
  }
}

// The source lines that strings run onto, by the rule of the line end that the listing's
// copy of the source follows, also where the length limit of a string falls inside one.
TEST(LexerStrings, CountTheLinesTheyRunOnto) {
  struct Case {
    const char* what;
    std::string source;
    uint32_t lines;
  };
  const std::string x252(252, 'x'), x253(253, 'x');
  const Case cases[] = {
      {"no string", "A\nB\n", 0},
      {"CR LF in a string", "\"A\r\nB\"\r\n", 1},
      {"LF LF in a string", "\"A\n\nB\"\n", 2},
      {"CR CR in a string", "\"A\r\rB\"\r", 2},
      {"CR LF FF and FF LF", "\"A\r\n\fB\f\nC\"\n", 2},
      {"a quote right after a line end", "\"A\n\"\n", 1},
      {"the last line without its line end", "\"A\nB\"", 1},
      {"the string runs into the end after a line end", "\"A\n", 0},
      {"the limit right before the end after a line end", "\"" + x253 + "\n", 0},
      // The limit falls after the CR of CR LF: the line end token goes on with it.
      {"limit between CR and LF", "\"" + x253 + "\r\n", 0},
      // After CR LF: the LF that follows is a line end of its own.
      {"limit after CR LF", "\"" + x252 + "\r\n\n", 1},
      // After CR LF, FF LF follow: the FF ends the line of the CR LF, the LF one more.
      {"limit after CR LF before FF LF", "\"" + x252 + "\r\n\f\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LexFixture f(c.source);
    for (int guard = 0; guard < 1000 && f.lexer.code() != TokEndOfFile; ++guard) f.scan();
    EXPECT_EQ(f.lexer.linesInStrings(), c.lines);
  }
}

TEST(LexerReader, EveryCallAfterTheEndGivesEndOfFile) {
  LexFixture f("NOP\n");
  f.scan();
  f.scan();
  for (int k = 0; k < 5; ++k) {
    f.scan();
    EXPECT_EQ(f.lexer.token().code, TokEndOfFile);
    EXPECT_EQ(f.lexer.currentChar(), 26);
  }
  for (int k = 0; k < 3; ++k) {
    f.lexer.readChar();
    EXPECT_EQ(f.lexer.currentChar(), 26);
  }
}

TEST(LexerReader, CharacterTwentySixEndsTheSourceWhereverItStands) {
  LexFixture f(
      "A\x1A"
      "B\n");
  EXPECT_EQ(scanAll(f), "A/68@1 EOF@2");
}

TEST(LexerReader, TokensAcrossBlockBoundaries) {
  // Around 8192 bytes a block read delivers exactly a block, or one byte more or less.
  for (size_t size : {8190u, 8191u, 8192u, 8193u, 8194u, 16384u}) {
    std::string text(size - 6, ' ');
    text += "LD A\n";
    text += "B";  // the last line has no line end
    LexFixture f(text);
    std::vector<TokenCode> codes;
    for (int k = 0; k < 10 && (codes.empty() || codes.back() != TokEndOfFile); ++k) {
      f.scan();
      codes.push_back(f.lexer.token().code);
    }
    EXPECT_EQ(codes, (std::vector<TokenCode>{TokBlank, TokLD, TokBlank, TokA, TokEndOfLine, TokB,
                                             TokEndOfFile}))
        << size;
  }
}

// Comment lines of at most 100 characters, `length` bytes in all; `lines` counts them.
std::string commentLines(size_t length, int& lines) {
  std::string text;
  lines = 0;
  while (text.size() < length) {
    size_t n = std::min<size_t>(100, length - text.size());
    if (length - text.size() - n == 1) --n;  // no line of a single line end
    text += n == 1 ? std::string("\n") : ";" + std::string(n - 2, 'f') + "\n";
    ++lines;
  }
  return text;
}

// Reads the line ends of `lines` lines with scan, as pass 1 does.
void passLines(LexFixture& f, int lines) {
  for (int ends = 0; ends < lines;) {
    f.scan();
    if (f.lexer.token().code == TokEndOfLine) ++ends;
    ASSERT_NE(f.lexer.token().code, TokEndOfFile);
  }
}

TEST(LexerReader, EveryTokenReadsTheSameWhereverABlockEnds) {
  // Names, numbers and comments are taken from the buffer a run at a time; where a block
  // ends inside one, it must still read as it does anywhere else.
  const std::string line =
      "lAb_.9:\tld hl,aBcDeFgHiJ+0x1F-1011b*777q/12d%0FFh 65535 ; co\tmment \x7F\xFF x\n";
  LexFixture alone(line);
  const std::string expected = scanAll(alone);
  for (size_t offset = 8192 - 60; offset <= 8192 + 4; ++offset) {
    // Comment lines put the line at the offset.
    int fillerLines = 0;
    LexFixture f(commentLines(offset, fillerLines) + line);
    passLines(f, fillerLines);
    EXPECT_EQ(scanAll(f), expected) << offset;
  }
}

TEST(LexerReader, NextTokenPassesBlanksWhereverABlockEnds) {
  for (size_t offset = 8192 - 8; offset <= 8192 + 1; ++offset) {
    int fillerLines = 0;
    LexFixture f(commentLines(offset, fillerLines) + "A \t  \t B\n");
    passLines(f, fillerLines);
    f.lexer.nextToken();
    EXPECT_EQ(test::renderToken(f.lexer.token()), "A/68@1") << offset;
    f.lexer.nextToken();
    EXPECT_EQ(test::renderToken(f.lexer.token()), "B/70@8") << offset;
  }
}

TEST(LexerNumbers, AWarningStandsAtItsLiteralWhereverABlockEnds) {
  // A number is read in one step where it lies in the buffer, a character at a time where a
  // block ends inside it: both give the warning, at the literal's own column.
  const std::string line = "LD 12AB,$,09,0x\n";
  LexFixture alone(line);
  const std::string tokens = scanAll(alone);
  ASSERT_EQ(alone.diagnostics(),
            "illegal char in binary constant@4 | missing hexadecimal digit after $@9 | illegal "
            "char in octal constant@11 | missing digit after number prefix@14");
  for (size_t offset = 8192 - 16; offset <= 8192 + 1; ++offset) {
    int fillerLines = 0;
    LexFixture f(commentLines(offset, fillerLines) + line);
    passLines(f, fillerLines);
    f.run.diagnostics.clear();
    EXPECT_EQ(scanAll(f), tokens) << offset;
    EXPECT_EQ(f.diagnostics(), alone.diagnostics()) << offset;
  }
}

TEST(LexerReader, LongLinesGiveOneTokenEach) {
  LexFixture f(std::string(5000, 'Q') + " " + std::string(5000, '7') + " " +
               std::string(3000, '?') + "\n");
  f.scan();
  EXPECT_EQ(test::renderToken(f.lexer.token()), "QQQQQQQQ/67@1");
  f.scan();
  f.scan();
  EXPECT_EQ(f.lexer.token().code, TokNumber);
  f.scan();
  for (int k = 0; k < 3000; ++k) {
    f.scan();
    ASSERT_EQ(f.lexer.token().code, TokBlank);
  }
  EXPECT_EQ(f.run.diagnostics.count, 256);
  f.scan();
  EXPECT_EQ(f.lexer.token().code, TokEndOfLine);
}

TEST(LexerReader, SecondPassRereadsTheSourceWithoutCountingColumns) {
  LexFixture f("AB\nC");
  std::string first;
  for (int k = 0; k < 5; ++k, f.lexer.readChar()) first += static_cast<char>(f.lexer.currentChar());
  EXPECT_EQ(first, "AB\nC\x1A");
  // Pass 2 reads the same file through a reader of its own, which counts no column.
  f.lexer.setColumnCounter(7);
  SourceReader again;
  again.file = std::move(f.lexer.reader().file);
  again.rewind();
  again.take();
  std::string second;
  for (int k = 0; k < 5; ++k, again.take()) second += static_cast<char>(again.current);
  EXPECT_EQ(second, first);
  EXPECT_EQ(f.lexer.columnCounter(), 7);
}

TEST(LexerCalls, NextTokenSkipsBlanksAndSkipToEndOfLinePassesALineEnd) {
  LexFixture f("A  B ; c\nD E\nF");
  f.lexer.nextToken();
  EXPECT_EQ(test::renderToken(f.lexer.token()), "A/68@1");
  f.lexer.nextToken();
  EXPECT_EQ(test::renderToken(f.lexer.token()), "B/70@4");
  f.lexer.skipToEndOfLine();
  EXPECT_EQ(f.lexer.token().code, TokEndOfLine);
  f.lexer.setColumnCounter(0);
  f.lexer.skipToEndOfLine();  // already at a line end: goes on to the next one
  EXPECT_EQ(test::renderToken(f.lexer.token()), "$@4");
  f.lexer.setColumnCounter(0);
  f.lexer.nextToken();
  EXPECT_EQ(test::renderToken(f.lexer.token()), "F/67@1");
  f.lexer.skipToEndOfLine();
  EXPECT_EQ(f.lexer.token().code, TokEndOfFile);
  f.lexer.skipToEndOfLine();
  EXPECT_EQ(f.lexer.token().code, TokEndOfFile);
}

TEST(LexerCalls, NextTokenPassesAnyRunOfBadCharactersAndComments) {
  // Each bad character and each comment is a blank token of its own; a run of them as long
  // as a block holds many times over must not deepen the stack as it goes.
  std::string line = "A ";
  for (int k = 0; k < 200000; ++k) line += "\x01;c";
  LexFixture f(line + "\nB");
  f.lexer.nextToken();
  EXPECT_EQ(test::renderToken(f.lexer.token()), "A/68@1");
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().code, TokEndOfLine);
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().code, TokB);
}

TEST(LexerNames, EveryNameIsEnteredAndKeepsItsRecord) {
  LexFixture f("LDX ldx Ldxyzzyq1 LDXYZZYQ2\n");
  const size_t before = f.run.symbols.size();
  std::vector<SymbolRecord*> seen;
  for (int k = 0; k < 7; ++k) {
    f.scan();
    if (f.lexer.token().code != TokBlank) seen.push_back(f.lexer.token().symbol);
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[2], seen[3]);
  EXPECT_NE(seen[0], seen[2]);
  EXPECT_EQ(f.run.symbols.size(), before + 2);
  EXPECT_EQ(tokenCode(seen[0]->code), TokIdentifier);
  EXPECT_EQ(f.lexer.token().kind, kUserSymbol);
}

TEST(LexerNames, OperatorWordsKeepTheirNameOperatorCharactersEmptyIt) {
  LexFixture f("AND & MOD % LD");
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().code, TokAnd);
  EXPECT_EQ(f.lexer.token().nameLength, 8);
  EXPECT_EQ(f.lexer.token().kind, kReservedWord);
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().code, TokAnd);
  EXPECT_EQ(f.lexer.token().nameLength, 0);
  EXPECT_EQ(f.lexer.token().symbol, nullptr);
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().code, TokMod);
  EXPECT_EQ(f.lexer.token().nameLength, 8);
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().nameLength, 0);
  // The rewriting of the statement dispatcher: characters 4 to 8 become dots.
  f.lexer.nextToken();
  EXPECT_EQ(f.lexer.token().code, TokLD);
  f.lexer.token().name = makeSymbolName("OR .....");
  f.lexer.lookupCurrentName();
  EXPECT_EQ(f.lexer.token().code, TokInstrOr);
  f.lexer.token().name = makeSymbolName("MOD.....");
  f.lexer.lookupCurrentName();
  EXPECT_EQ(f.lexer.token().code, TokIdentifier);
}

}  // namespace
}  // namespace asm180
