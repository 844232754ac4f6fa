// Listings, symbol tables and symbol files of whole assembler runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assemble.h"
#include "listing_fixture.h"
#include "test_support.h"

namespace asm180 {
namespace {

using test::assemble;
using test::Assembly;

using test::blanks;
using test::code;
using test::lines;

// The run stamp the in-process helper gives every run.
const std::string kStamp =
    " File: PROG.ASM Created: 12/01/2026 14:05:09 Assembled: 12/22/2026  9:05:07";

TEST(ListingOfARun, ShowsEveryLineFormAndEndsWithTheSymbolTable) {
  Assembly a = assemble(
      "        .TITLE  \"DEMO\"\n"
      "        .EQU    PORT,12H\n"
      "START:  LD      A,1\n"
      "        JP      NEXT\n"
      "        .DB     1,2,3,4,5,6,7,8,9,10\n"
      "NEXT:   OUT     (PORT),A\n"
      "        .END    START\n",
      "+D");
  const std::string heading = "Title: DEMO" + kStamp;
  EXPECT_EQ(a.listing, lines({
                           heading,
                           "000001 0000 " + code("") + "         .TITLE  \"DEMO\"",
                           "000002 0012 " + code("") + "         .EQU    PORT,12H",
                           "000003 0000 " + code("3E01") + " START:  LD      A,1",
                           "000004 0002 " + code("C30F00") + "         JP      NEXT",
                           "000005 0005 0102030405060708         .DB     1,2,3,4,5,6,7,8,9,10",
                           "       000D " + code("090A"),
                           "000006 000F " + code("D312") + " NEXT:   OUT     (PORT),A",
                           "000007 0011 " + code("") + "         .END    START",
                           "",
                           "\f" + heading,
                           "NEXT    =000F  ",
                           "PORT    =0012  ",
                           "START   =0000  ",
                       }));
  EXPECT_EQ(a.symbolFile, lines({"000F NEXT    ", "0012 PORT    ", "0000 START   "}));
}

TEST(ListingOfARun, DiagnosticsOfBothPassesAreListedOnceUnderTheirLine) {
  Assembly a = assemble(
      "        NOP     5\n"
      "        LD      A,FAR\n"
      "FAR:    .CEQU   300\n");
  EXPECT_EQ(a.listing, lines({
                           "000001 0000 " + code("00") + "         NOP     5",
                           blanks(17 + 28) + "^",
                           "  *****  Warning  ***** unnecessary expressions",
                           "000002 0001 " + code("3E2C") + "         LD      A,FAR",
                           "  *****  Warning  ***** expression must be in range -128 to 255",
                           "000003 012C " + code("") + " FAR:    .CEQU   300",
                           "",
                           "\fFAR     =012C  ",
                       }));
  // The pass-1 warning is shown once, in its own form; the pass-2 one after "second pass".
  size_t pass1 = a.console.find(" ***** unnecessary expressions in line      1,column= 17\n");
  ASSERT_NE(pass1, std::string::npos) << a.console;
  EXPECT_EQ(a.console.find("unnecessary expressions", pass1 + 8), std::string::npos);
  size_t second = a.console.find("second pass\n");
  size_t range =
      a.console.find("expression must be in range -128 to 255 on line:000002 column:0\n");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(range, std::string::npos) << a.console;
  EXPECT_LT(second, range);
  EXPECT_EQ(a.errorCount, 2u);
  EXPECT_NE(a.console.find("     2 Errors detected"), std::string::npos);
}

TEST(ListingOfARun, NamesUsedButNeverDefinedAreLeftOutOfTheSymbolTable) {
  Assembly a = assemble("START:  JP      NOWHERE\n", "+D");
  EXPECT_NE(a.listing.find("undefined symbol on second pass"), std::string::npos);
  EXPECT_EQ(a.listing.substr(a.listing.find('\f')), "\fSTART   =0000  \r\n");
  EXPECT_EQ(a.symbolFile, "0000 START   \r\n");
}

TEST(ListingOfARun, HiddenLinesAreSkippedUnlessTheyCarryDiagnostics) {
  Assembly a = assemble(
      "A1:     NOP\n"
      "        .COMMAND -L\n"
      "B1:     NOP\n"
      "        .EQU    HID,5\n"
      "        NOP     5\n"
      "        LD      A,FAR\n"
      "        .COMMAND +L\n"
      "C1:     NOP\n"
      "FAR:    .CEQU   300\n");
  EXPECT_EQ(a.listing, lines({
                           "000001 0000 " + code("00") + " A1:     NOP",
                           // Found in pass 1: listed in full although the listing is off.
                           "000005 0002 " + code("00") + "         NOP     5",
                           blanks(17 + 28) + "^",
                           "  *****  Warning  ***** unnecessary expressions",
                           // Found in pass 2 on a hidden line: the source without address and code.
                           "000006" + blanks(22) + "         LD      A,FAR",
                           "  *****  Warning  ***** expression must be in range -128 to 255",
                           // The equate's value of line 4 does not reach this line.
                           "000008 0005 " + code("00") + " C1:     NOP",
                           "000009 012C " + code("") + " FAR:    .CEQU   300",
                           "",
                           "\fA1      =0000  ",
                           "B1      =0001  ",
                           "C1      =0005  ",
                           "FAR     =012C  ",
                           "HID     =0005  ",
                       }));
}

// The source lines of a text, as the listing's copy takes them: each up to its line end (CR,
// then LF and FF in either order; LF, then FF; FF, then LF), the end of the input after a
// line end starting no further line.
std::vector<std::string> sourceLines(const std::string& text) {
  std::vector<std::string> out;
  size_t k = 0;
  auto at = [&](size_t i) { return i < text.size() ? text[i] : '\x1A'; };
  while (at(k) != '\x1A') {
    std::string line;
    while (at(k) != '\r' && at(k) != '\n' && at(k) != '\f' && at(k) != '\x1A') line += at(k++);
    out.push_back(line);
    const char first = at(k);
    if (first == '\x1A') break;
    ++k;
    if (first == '\r' && (at(k) == '\n' || at(k) == '\f')) {
      const char second = at(k++);
      if (at(k) == (second == '\n' ? '\f' : '\n')) ++k;
    } else if ((first == '\n' && at(k) == '\f') || (first == '\f' && at(k) == '\n')) {
      ++k;
    }
  }
  return out;
}

// The numbered lines of a listing as (number, source text from position 30, the address and
// code field).
struct ListedLine {
  int number;
  std::string text, fields;
};
std::vector<ListedLine> numberedLines(const std::string& listing) {
  std::vector<ListedLine> out;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find("\r\n", start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    // A form feed of the source starts the next listing line on a new page.
    line.erase(0, line.find_first_not_of('\f'));
    if (line.size() >= 29 && std::all_of(line.begin(), line.begin() + 6, ::isdigit))
      out.push_back({std::stoi(line.substr(0, 6)), line.substr(29), line.substr(7, 21)});
    start = end + 2;
  }
  return out;
}

// The text with its line ends shown, for the trace of a case.
std::string visible(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 60))
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\f' ? "\\f" : std::string(1, c);
  return out;
}

TEST(ListingOfARun, EverySourceLineInsideAStringKeepsItsOwnLine) {
  const std::string x252(252, 'x'), x253(253, 'x');
  const std::string sources[] = {
      "        .DB     \"A\r\nB\"\r\n        NOP\r\n        NOP\r\n",
      " .DB \"A\nB\nC\"\n NOP\n",
      " .DB \"A\n\nB\"\n NOP\n",
      " .DB \"A\rB\"\r NOP\r",
      " .DB \"A\fB\"\n NOP\n",
      " .DB \"A\nB\",\"C\nD\"\n NOP\n",
      " .DB \"ABCDEFGHIJ\nKLMNOPQRST\"\n NOP\n",  // code-only lines in between
      " NOP\n .DB \"A\nB\"",                      // no line end at the end
      " NOP\n .DB \"A\n",                         // the string runs into the end
      " .DB \"" + x253 + "\r\n NOP\r\n",          // the limit between CR and LF
      " .DB \"" + x252 + "\r\n\f\n NOP\n",        // after CR LF, before FF LF
      " NOP\n .DB \"" + x253 + "\n",              // the limit at the end, after a line end
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(visible(source));
    Assembly a = assemble(source);
    const std::vector<std::string> expected = sourceLines(source);
    char count[16];
    std::snprintf(count, sizeof count, "%06zu", expected.size());
    EXPECT_NE(a.console.find(std::string(count) + " lines assembled"), std::string::npos)
        << a.console;
    const std::vector<ListedLine> listed = numberedLines(a.listing);
    ASSERT_EQ(listed.size(), expected.size()) << a.listing;
    for (size_t k = 0; k < listed.size(); ++k) {
      EXPECT_EQ(listed[k].number, static_cast<int>(k + 1));
      EXPECT_EQ(listed[k].text, expected[k]);
      // A statement's own line (here each begins with a blank) shows its address and code, a
      // line inside a string only its number and its text.
      const bool statement = !expected[k].empty() && expected[k][0] == ' ';
      EXPECT_EQ(listed[k].fields == std::string(21, ' '), !statement) << k + 1;
    }
  }
}

TEST(ListingOfARun, LinesInsideAStringFollowTheirStatementsLine) {
  // Not listed with the listing off; listed with their statement when it carries a warning.
  const struct {
    std::string source;
    std::vector<int> numbers;
  } cases[] = {
      {" .COMMAND -L\n .DB \"A\nB\"\n NOP\n", {}},
      {" .COMMAND -L\n .DB \"A\nB\",300\n NOP\n", {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Assembly a = assemble(c.source);
    EXPECT_NE(a.console.find("000004 lines assembled"), std::string::npos) << a.console;
    std::vector<int> numbers;
    for (const ListedLine& l : numberedLines(a.listing)) numbers.push_back(l.number);
    EXPECT_EQ(numbers, c.numbers) << a.listing;
  }
}

TEST(ListingOfARun, EjectStartsANewPageAndIsNotListedItself) {
  Assembly a = assemble(
      "        .TITLE  \"T\"\n"
      "        NOP\n"
      "        .EJECT\n"
      "        NOP\n",
      "-S");
  const std::string heading = "Title: T" + kStamp;
  EXPECT_EQ(a.listing, lines({
                           heading,
                           "000001 0000 " + code("") + "         .TITLE  \"T\"",
                           "000002 0000 " + code("00") + "         NOP",
                           "\f" + heading,
                           "000004 0001 " + code("00") + "         NOP",
                           "",
                       }));
}

TEST(SymbolFileOfARun, NeedsBothTheSwitchDAndTheListing) {
  const std::string source = "START:  NOP\n";
  Assembly withoutListing = assemble(source, "+D -L");
  EXPECT_EQ(withoutListing.listing, "");
  EXPECT_EQ(withoutListing.symbolFile, "");
  EXPECT_EQ(withoutListing.bytes.size(), 1u);

  Assembly withoutTable = assemble(source, "+D -S");
  EXPECT_EQ(withoutTable.listing, lines({"000001 0000 " + code("00") + " START:  NOP", ""}));
  EXPECT_EQ(withoutTable.symbolFile, "");

  Assembly withoutD = assemble(source, "");
  EXPECT_EQ(withoutD.symbolFile, "");
}

// The real program, with the listing directed to places where it cannot be written.
class ListingFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  void SetUp() override {
    test::writeFile(dir.file("prog.asm"), "START:  LD A,5\n        .END START\n");
  }
  test::RunResult run(const std::vector<std::string>& args) {
    return test::runAsm180(dir.path(), args, "", {"SOURCE_DATE_EPOCH=0"});
  }
};

TEST_F(ListingFiles, ThatCannotBeCreatedGiveDiagnostic42AndTheRunGoesOn) {
  // A device directory that does not exist, and a listing name taken by a directory.
  test::RunResult missing = run({"+D", "+Pnodir:", "prog"});
  EXPECT_EQ(missing.status, 1) << missing.out << missing.err;
  EXPECT_NE(missing.out.find("cannot open listing file on line:000001 column:0\n"
                             "cannot open listing file on line:000001 column:0\n"),
            std::string::npos)
      << missing.out;
  EXPECT_NE(missing.out.find("     2 Errors detected"), std::string::npos);
  EXPECT_EQ(test::readFile(dir.file("prog.obj")).substr(0, 13), ":020000003E05");

  std::filesystem::create_directories(dir.file("out/prog.lst"));
  std::filesystem::remove(dir.file("prog.obj"));
  test::RunResult taken = run({"+D", "+Pout:", "prog"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.out.find("     1 Errors detected"), std::string::npos) << taken.out;
  EXPECT_EQ(test::readFile(dir.file("out/prog.sym")), "0000 START   \r\n");
  EXPECT_TRUE(test::fileExists(dir.file("prog.obj")));
}

TEST_F(ListingFiles, OnAFullDiskAreReportedAndTheRunFinishes) {
  std::filesystem::create_symlink("/dev/full", dir.file("prog.lst"));
  test::RunResult full = run({"prog"});
  EXPECT_NE(full.out.find("disk full cannot finish listing\n"), std::string::npos) << full.out;
  // The lost listing is no diagnostic, but the run does not claim success.
  EXPECT_NE(full.out.find("     0 Errors detected"), std::string::npos);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(test::readFile(dir.file("prog.obj")).substr(0, 13), ":020000003E05");
}

// Under SOURCE_DATE_EPOCH the run time is that time, and the source's time is its own or,
// when the file is newer (a fresh checkout), SOURCE_DATE_EPOCH: two builds of one commit
// give the same listing.
TEST_F(ListingFiles, HeadingCarriesTheSourceTimeAndTheReproducibleRunTime) {
  struct Case {
    const char* epoch;
    const char* stamp;
  } cases[] = {
      {"SOURCE_DATE_EPOCH=700000000", "Created: 12/01/1990 14:05:09 Assembled:  3/07/1992 20:26:40"},
      {"SOURCE_DATE_EPOCH=604371600", "Created:  2/25/1989  1:00:00 Assembled:  2/25/1989  1:00:00"},
  };
  for (const Case& c : cases) {
    test::writeFile(dir.file("prog.asm"), " .TITLE \"MONITOR\"\n");
    test::setModificationTime(dir.file("prog.asm"), 1990, 12, 1, 14, 5, 9);
    test::RunResult r = test::runAsm180(dir.path(), {"prog"}, "", {c.epoch});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string heading = std::string("Title: MONITOR File: prog.asm ") + c.stamp;
    EXPECT_EQ(
        test::readFile(dir.file("prog.lst")),
        lines({heading, "000001 0000 " + code("") + "  .TITLE \"MONITOR\"", "", "\f" + heading}))
        << c.epoch;
  }
}

TEST_F(ListingFiles, PageLengthsTooShortForAPageFinishAsAUserExpects) {
  std::string source = " .TITLE \"T\"\n";
  for (int k = 0; k < 99; ++k) source += " NOP\n";
  test::writeFile(dir.file("prog.asm"), source);
  struct Case {
    const char* pageSwitch;
    size_t formFeeds;
  };
  const Case cases[] = {
      {"+H", 1},  // no digits: page length 0, no page breaks; the symbol table's page only
      {"+H0", 1},
      // Each page holds the heading and one line: one for each of the 100 lines, one for
      // the line end after the last line, one for the symbol table.
      {"+H1", 102},
      {"+H2", 102},
      {"+H3", 102},
  };
  for (const Case& c : cases) {
    test::RunResult r = run({c.pageSwitch, "prog"});
    ASSERT_FALSE(r.timedOut) << c.pageSwitch;
    EXPECT_EQ(r.status, 0) << c.pageSwitch << r.out;
    std::string listing = test::readFile(dir.file("prog.lst"));
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\f'), static_cast<long>(c.formFeeds))
        << c.pageSwitch;
    EXPECT_NE(listing.find("000100 0062 00"), std::string::npos) << c.pageSwitch;
  }
}

}  // namespace
}  // namespace asm180
