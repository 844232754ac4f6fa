// The symbol table at the end of the listing and the symbol file written alongside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "asm/pass2.h"
#include "listing_fixture.h"

namespace asm180 {
namespace {

using test::ListingRun;

// "S000".."Snnn" with the value of their number, all statement labels.
void defineNumbered(ListingRun& run, int count) {
  char name[16];
  for (int k = 0; k < count; ++k) {
    std::snprintf(name, sizeof name, "S%03d", k);
    run.define(name, static_cast<uint16_t>(k));
  }
}

std::string entry(int k) {
  char text[32];
  std::snprintf(text, sizeof text, "S%03d    =%04X  ", k, k);
  return text;
}

// The entries of a row of a page that starts at symbol `first` and has `rows` rows.
std::string row(int first, int rowIndex, int rows, int onPage) {
  std::string text;
  for (int k = rowIndex; k < onPage; k += rows) text += entry(first + k);
  return text + "\r\n";
}

TEST(SymbolTableListing, ListsDefinedSymbolsDownFirstInTableOrder) {
  ListingRun run("");
  run.options().pageWidth = 48;  // three columns
  run.options().pageLength = 5;  // four rows
  run.options().symbolFileEnabled = true;
  run.define("ZETA", 7);
  run.define("ALPHA", 2, false);  // an equate whose value came in pass 2
  run.define("ZERO", 6);
  run.define("ZA", 5);
  run.define("_X", 1);
  run.define("B2", 4);
  run.define("B10", 3);
  SymbolRecord* used = run.st().symbols.lookup(makeSymbolName("UNDEF"), true);
  used->code = SymbolCode::Symbol;  // used in an expression, never defined (warning 40)
  run.st().symbols.lookup(makeSymbolName("IDENT"), true);  // only read
  SymbolRecord* segment = run.st().symbols.lookup(makeSymbolName("RAMSEG"), true);
  segment->code = SymbolCode::Segment;
  segment->defined = true;
  segment->kind = kReservedWord;
  run.start();
  run.symbolTable();
  EXPECT_EQ(run.finish(),
            "\f"
            "_X      =0001  ZA      =0005  \r\n"
            "ALPHA   =0002  ZERO    =0006  \r\n"
            "B10     =0003  ZETA    =0007  \r\n"
            "B2      =0004  \r\n"
            "\f");
  // The symbol file follows the order in which the entries are listed.
  EXPECT_EQ(run.symbolFile(),
            "0001 _X      \r\n"
            "0005 ZA      \r\n"
            "0006 ZERO    \r\n"
            "0003 B10     \r\n"
            "0007 ZETA    \r\n"
            "0004 B2      \r\n");
}

TEST(SymbolTableListing, ReservedWordsAreNotListed) {
  ListingRun run("");
  loadKeywords(run.st().symbols);
  run.define("START", 0x100);
  run.start();
  run.symbolTable();
  EXPECT_EQ(run.finish(), "\fSTART   =0100  \r\n");
}

TEST(SymbolTableListing, FiveHundredTwentySymbolsFillOnePageAndTheNextStartsAnother) {
  for (int count : {520, 521}) {
    SCOPED_TRACE(count);
    ListingRun run("");
    defineNumbered(run, count);
    run.start();
    run.symbolTable();
    std::string expected = "\f";
    for (int r = 0; r < 65; ++r) expected += row(0, r, 65, 520);
    // Without a title the line end of row 65 starts a page that stays empty.
    expected += "\f";
    if (count == 521) expected += "\f" + entry(520) + "\r\n";
    EXPECT_EQ(run.finish(), expected);
  }
  EXPECT_EQ(row(0, 0, 65, 520),
            "S000    =0000  S065    =0041  S130    =0082  S195    =00C3  S260    =0104  "
            "S325    =0145  S390    =0186  S455    =01C7  \r\n");
}

TEST(SymbolTableListing, WithATitleRowSixtyFiveFollowsOnANewListingPage) {
  ListingRun run("");
  run.st().program.listingTitle = "SYMBOLS";
  defineNumbered(run, 521);
  run.start();
  run.symbolTable();
  const std::string heading = "Title: SYMBOLS" + ListingRun::kStamp + "\r\n";
  std::string expected = heading + "\f" + heading;
  for (int r = 0; r < 64; ++r) expected += row(0, r, 65, 520);
  expected += "\f" + heading + row(0, 64, 65, 520);
  expected += "\f" + heading + entry(520) + "\r\n";
  EXPECT_EQ(run.finish(), expected);
}

TEST(SymbolTableListing, AProgramWithoutSymbolsStillGetsOnePageWithItsHeading) {
  ListingRun run("");
  run.st().program.listingTitle = "EMPTY";
  run.start();
  run.symbolTable();
  const std::string heading = "Title: EMPTY" + ListingRun::kStamp + "\r\n";
  EXPECT_EQ(run.finish(), heading + "\f" + heading);
}

TEST(SymbolTableListing, PagesTooShortOrTooNarrowStillListEverySymbolOnce) {
  struct Case {
    int16_t pageLength;
    int16_t pageWidth;
    const char* expected;
  };
  const Case cases[] = {
      // One row a page; each row's line end starts an empty page.
      {1, 32, "\fS000    =0000  S001    =0001  \r\n\f\fS002    =0002  \r\n\f"},
      {2, 32, "\fS000    =0000  S001    =0001  \r\n\f\fS002    =0002  \r\n\f"},
      // No page breaks: one page with as few rows as the columns allow, down first.
      {0, 32, "\fS000    =0000  S002    =0002  \r\nS001    =0001  \r\n"},
      {-3, 64, "\fS000    =0000  S001    =0001  S002    =0002  \r\n"},
      // Narrower than one entry: still one column.
      {5, 10, "\fS000    =0000  \r\nS001    =0001  \r\nS002    =0002  \r\n"},
      {5, -16, "\fS000    =0000  \r\nS001    =0001  \r\nS002    =0002  \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.pageLength << " width " << c.pageWidth);
    ListingRun run("");
    run.options().pageLength = c.pageLength;
    run.options().pageWidth = c.pageWidth;
    defineNumbered(run, 3);
    run.start();
    run.symbolTable();
    EXPECT_EQ(run.finish(), c.expected);
  }
}

TEST(SymbolTableListing, UnpagedTableWithTitleHasOneHeading) {
  ListingRun run("");
  run.options().pageLength = 0;
  run.st().program.listingTitle = "T";
  defineNumbered(run, 20);
  run.start();
  run.symbolTable();
  const std::string heading = "Title: T" + ListingRun::kStamp + "\r\n";
  std::string expected = heading + "\f" + heading;
  for (int r = 0; r < 3; ++r) expected += row(0, r, 3, 20);
  EXPECT_EQ(run.finish(), expected);
}

TEST(SymbolFile, IsCreatedEmptyWhenTheTableIsNotListed) {
  ListingRun run("");
  run.options().symbolFileEnabled = true;
  run.define("LABEL", 1);
  run.start();
  run.finish();
  EXPECT_TRUE(test::fileExists(run.symbolFileName()));
  EXPECT_EQ(run.symbolFile(), "");
}

TEST(SymbolFile, IsWrittenWithoutTheListingTextWhenTheListingCannotBeCreated) {
  ListingRun run("");
  run.options().symbolFileEnabled = true;
  run.fs().cannotCreate = {run.listingName()};
  run.define("LABEL", 0xBEEF);
  run.start();
  run.symbolTable();
  EXPECT_EQ(run.finish(), "");
  EXPECT_EQ(run.symbolFile(), "BEEF LABEL   \r\n");
}

TEST(SymbolFile, ManyLabelsGoOutInBlocksAndAFullDiskIsReportedOnce) {
  for (size_t room : {size_t{15 * 1000}, size_t{1} << 20}) {
    ListingRun run("");
    run.options().symbolFileEnabled = true;
    test::writeFile(run.symbolFileName(), "the symbol file before\r\n");
    run.fs().writeLimit[run.symbolFileName()] = room;
    defineNumbered(run, 3000);
    run.start();
    run.symbolTable();
    run.finish();
    std::string file = run.symbolFile();
    if (room < 15 * 3000) {
      // Cut short, the file replaces nothing.
      EXPECT_EQ(file, "the symbol file before\r\n");
      EXPECT_EQ(run.console(), "disk full cannot finish symbol file\n");
      continue;
    }
    EXPECT_EQ(file.size(), 15u * 3000);
    // Row order of a full page: S000, S065, S130, ...
    EXPECT_EQ(file.substr(0, 30), "0000 S000    \r\n0041 S065    \r\n");
    EXPECT_EQ(run.console(), "");
  }
}

}  // namespace
}  // namespace asm180
