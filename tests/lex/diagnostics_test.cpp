#include "asm/diagnostics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assemble.h"
#include "lex_fixture.h"

namespace asm180 {
namespace {

using test::LexFixture;

TEST(Diagnostics, AFullLineKeeps255AndTheLatestAsEntry256) {
  LexFixture f("");
  for (unsigned k = 0; k < 300; ++k) f.run.diagnostics.add(k % 56 + 1, k);
  const LineDiagnostics& d = f.run.diagnostics;
  ASSERT_EQ(d.count, 256);
  for (unsigned k = 0; k < 255; ++k) {
    EXPECT_EQ(d.entries[k].first, k % 56 + 1);
    EXPECT_EQ(d.entries[k].second, k);
  }
  EXPECT_EQ(d.entries[255].first, 299 % 56 + 1);
  EXPECT_EQ(d.entries[255].second, 299 % 256);
}

TEST(Diagnostics, NumberAndColumnAreTakenModulo256) {
  LexFixture f("");
  f.run.diagnostics.add(256 + 30, 300);
  EXPECT_EQ(f.diagnostics(), "unrecognized character--blank substituted@44");
}

TEST(Diagnostics, MessageTableSeverities) {
  const std::set<unsigned> errors = {1,  2,  3,  14, 21, 26, 29, 31, 32,
                                     33, 34, 35, 39, 42, 43, 44, 46};
  for (unsigned n = 1; n <= 56; ++n) {
    std::string_view text = MessageTable[n];
    ASSERT_GE(text.size(), 2u) << n;
    EXPECT_LE(text.size(), 60u) << n;
    EXPECT_EQ(text[0], errors.count(n) ? 'E' : 'W') << n;
  }
}

TEST(Diagnostics, PassOneWritesRecordsAndTheConsoleForm) {
  LexFixture f("");
  f.run.lineCounter = 9;
  f.run.diagnostics.add(MsgUnrecognizedChar, 6);
  f.run.diagnostics.add(MsgUnnecessaryExpressions, 123);
  flushLineDiagnostics(f.run, f.p1);
  EXPECT_EQ(f.th.console.out,
            " ***** unrecognized character--blank substituted in line     10,column=  6\n"
            " ***** unnecessary expressions in line     10,column=123\n");
  const uint8_t* b = f.p1.records.file().buffer.data();
  EXPECT_EQ(f.p1.records.file().position, 6u);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{26, 30, 6, 26, 7, 123}));
  // The list itself is emptied by the end-of-line step, not here.
  EXPECT_EQ(f.run.diagnostics.count, 2);

  f.th.console.out.clear();
  f.run.diagnostics.count = 0;
  f.run.lineCounter = 1234567;
  f.run.diagnostics.add(MsgTooManyLabels, 0);
  flushLineDiagnostics(f.run, f.p1);
  EXPECT_EQ(f.th.console.out, " ***** too many labels on one line in line 1234568,column=  0\n");
}

TEST(Diagnostics, PassTwoCountsShowsOnlyNewOnesAndListsCaretAndBanner) {
  LexFixture f("");
  f.attachListing();
  f.p2.line.number = 12;
  f.run.diagnostics.add(128 + MsgUnrecognizedChar, 9);  // shown in pass 1 already
  f.run.diagnostics.add(MsgUndefinedSymbol, 0);
  f.run.diagnostics.add(MsgExprListLostSync, 3);
  reportLineDiagnostics(f.p2);
  EXPECT_EQ(f.th.console.out,
            "undefined symbol on second pass on line:000012 column:0\n"
            "exprlist lost sync--assembler failure on line:000012 column:3\n");
  // Column 9 puts the caret at position 38, under the ninth source character.
  EXPECT_EQ(f.listed(), std::string(37, ' ') +
                            "^\r\n"
                            "  *****  Warning  ***** unrecognized character--blank substituted\r\n"
                            "  *****  Warning  ***** undefined symbol on second pass\r\n" +
                            std::string(31, ' ') + "^\r\n" +
                            "  ******  Error  ****** exprlist lost sync--assembler failure\r\n");
  EXPECT_EQ(f.p2.errorCount, 3);
  EXPECT_EQ(f.p2.diagnosticTotal, 3u);
  EXPECT_EQ(f.run.diagnostics.count, 0);
}

TEST(Diagnostics, WithoutListingTheConsoleAndTheCountStayTheSame) {
  LexFixture f("");
  f.run.switches.listingRequested = false;
  f.p2.line.number = 7;
  f.run.diagnostics.add(MsgCommaExpected, 12);
  f.run.diagnostics.add(128 + MsgCommaExpected, 12);
  reportLineDiagnostics(f.p2);
  EXPECT_EQ(f.th.console.out, "comma expected on line:000007 column:12\n");
  EXPECT_EQ(f.listed(), "");
  EXPECT_EQ(f.p2.errorCount, 2);
}

TEST(Diagnostics, TheErrorCountStopsAtItsLargestValue) {
  LexFixture f("");
  f.run.switches.listingRequested = false;
  f.p2.errorCount = 32766;
  f.p2.diagnosticTotal = 32766;
  for (int k = 0; k < 3; ++k) f.run.diagnostics.add(128 + MsgCommaExpected, 1);
  reportLineDiagnostics(f.p2);
  EXPECT_EQ(f.p2.errorCount, 32767);
  EXPECT_EQ(f.p2.diagnosticTotal, 32769u);
}

TEST(DiagnosticsRun, PassOneShownOncePassTwoAfterSecondPassBothCountedAndListed) {
  const std::string source = " NOP\n LD A,?5\n JP UNDEF\n";
  test::Assembly a = test::assemble(source);
  EXPECT_EQ(a.console,
            "start assembly\n"
            " ***** unrecognized character--blank substituted in line      2,column=  7\n"
            "second pass\n"
            "undefined symbol on second pass on line:000003 column:5\n"
            "000003 lines assembled\n"
            "     2 Errors detected\n");
  const std::string caret = std::string(35, ' ') + "^\r\n";
  EXPECT_NE(a.listing.find(" LD A,?5\r\n" + caret +
                           "  *****  Warning  ***** unrecognized character--blank substituted\r\n"
                           "000003"),
            std::string::npos)
      << a.listing;
  EXPECT_NE(a.listing.find(" JP UNDEF\r\n" + std::string(33, ' ') + "^\r\n" +
                           "  *****  Warning  ***** undefined symbol on second pass\r\n"),
            std::string::npos)
      << a.listing;

  test::Assembly quiet = test::assemble(source, "-L");
  EXPECT_EQ(quiet.console, a.console);
  EXPECT_EQ(quiet.listing, "");
}

}  // namespace
}  // namespace asm180
