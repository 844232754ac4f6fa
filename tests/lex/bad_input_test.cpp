// Sources that no program would contain on purpose still assemble to the end, with the
// diagnostics the lexer gives and every line counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"

namespace asm180 {
namespace {

using test::Diagnostic;

bool reportsLines(const test::Assembly& a, const std::string& count) {
  return a.console.find(count + " lines assembled") != std::string::npos;
}

TEST(LexerBadInput, ControlAndHighBytesBecomeBlanks) {
  test::Assembly a = test::assemble(std::string(" NOP \0\x80\xFF\n NOP\x7F\n", 14));
  EXPECT_EQ(test::hexBytes(a.bytes), "00 00");
  EXPECT_EQ(a.diagnostics,
            (std::vector<Diagnostic>{{1, 30, 6}, {1, 30, 7}, {1, 30, 8}, {2, 30, 5}}));
  EXPECT_TRUE(reportsLines(a, "000002")) << a.console;
}

TEST(LexerBadInput, LinesOfThousandsOfCharacters) {
  std::string source =
      std::string(6000, 'L') + ": NOP ;" + std::string(7000, 'x') + "\n" + " JP LLLLLLLLL\n";
  test::Assembly a = test::assemble(source);
  EXPECT_EQ(test::hexBytes(a.bytes), "00 C3 00 00");
  EXPECT_TRUE(a.diagnostics.empty());
  EXPECT_TRUE(reportsLines(a, "000002")) << a.console;
}

TEST(LexerBadInput, UnterminatedStringAtTheEndOfTheFile) {
  test::Assembly a = test::assemble(" NOP\n NOP \"abc");
  EXPECT_EQ(a.bytes.front(), 0x00);
  ASSERT_FALSE(a.diagnostics.empty());
  EXPECT_EQ(a.diagnostics.front().line, 2u);
  EXPECT_EQ(a.diagnostics.front().message, 9);
  EXPECT_TRUE(reportsLines(a, "000002")) << a.console;
}

TEST(LexerBadInput, EmptyFileAndMissingFinalLineEnd) {
  test::Assembly empty = test::assemble("");
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_TRUE(reportsLines(empty, "000000")) << empty.console;

  test::Assembly last = test::assemble(" NOP\n\n NOP");
  EXPECT_EQ(test::hexBytes(last.bytes), "00 00");
  EXPECT_TRUE(reportsLines(last, "000003")) << last.console;
  EXPECT_NE(last.listing.find("000003 0001 00"), std::string::npos) << last.listing;
}

}  // namespace
}  // namespace asm180
