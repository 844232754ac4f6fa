// The listing writer driven directly, the way the pass-2 record handlers drive it: line
// forms, source copy with every line end, page model, headings, buffer and file faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/pass2.h"
#include "listing_fixture.h"

namespace asm180 {
namespace {

using test::ListingRun;

const std::string kBlanks10(10, ' ');

TEST(ListingLineForms, FullLineShowsNumberAddressCodeAndSourceFromPosition30) {
  ListingRun run("line1\nline2\nline3\nline4\nline5\nline6\n LD A,1\n");
  run.start();
  for (int k = 0; k < 6; ++k) run.skippedLine();
  run.st().listingAddress = 0x0100;
  run.code({0x3E, 0x01, 0x05});
  run.st().pass2Counter = 0x0103;
  run.fullLine();
  EXPECT_EQ(run.finish(), "000007 0100 3E0105" + kBlanks10 + " " + " LD A,1\r\n");
  EXPECT_EQ(run.st().listingAddress, 0x0103);
  EXPECT_EQ(run.st().line.codeCount, 0);
}

TEST(ListingLineForms, EquateValueReplacesTheAddressOnceAndOnlyOnce) {
  ListingRun run("X: .CEQU 1234H\nNEXT:\n");
  run.start();
  run.st().listingAddress = 0x0040;
  run.st().pass2Counter = 0x0040;
  run.st().valueShown = true;
  run.st().shownValue = 0x1234;
  run.fullLine();
  run.fullLine();
  std::string blanks16(16, ' ');
  EXPECT_EQ(run.finish(), "000001 1234 " + blanks16 + " X: .CEQU 1234H\r\n" + "000002 0040 " +
                              blanks16 + " NEXT:\r\n");
  EXPECT_FALSE(run.st().valueShown);
}

TEST(ListingLineForms, CodeOnlyAndSourceOnlyLinesKeepTheSharedLayout) {
  ListingRun run(" .DB 1,2,3,4,5,6,7,8,9\n hidden\n");
  run.start();
  run.st().listingAddress = 0x0200;
  run.code({1, 2, 3, 4, 5, 6, 7, 8});
  run.st().pass2Counter = 0x0208;
  run.fullLine();
  run.code({9});
  run.st().pass2Counter = 0x0209;
  run.codeOnlyLine();          // does not consume source
  run.code({0xAA});            // the code of a source-only line is never shown
  run.sourceOnlyLine();
  EXPECT_EQ(run.finish(), test::lines({
                              "000001 0200 0102030405060708  .DB 1,2,3,4,5,6,7,8,9",
                              "       0208 09              ",
                              "000002" + test::blanks(22) + "  hidden",
                          }));
  EXPECT_EQ(run.st().listingAddress, 0x0209);
  EXPECT_EQ(run.st().line.codeCount, 0);
}

TEST(ListingLineForms, MoreThanEightBytesForOneLineListsTheFirstEight) {
  ListingRun run("x\n");
  run.start();
  run.st().line.codeCount = 11;  // a stream pass 1 never writes
  for (uint8_t k = 0; k < 8; ++k) run.st().line.code[k] = static_cast<uint8_t>(0x10 + k);
  run.fullLine();
  EXPECT_EQ(run.finish(), "000001 0000 1011121314151617 x\r\n");
}

TEST(ListingLineForms, LongLinesAreNeitherCutNorWrapped) {
  std::string longLine(5000, 'A');
  longLine += "END";
  ListingRun run(longLine + "\nshort\n");
  run.options().pageWidth = 40;
  run.start();
  run.fullLine();
  run.fullLine();
  std::string prefix = "000001 0000 " + std::string(16, ' ') + " ";
  std::string prefix2 = "000002 0000 " + std::string(16, ' ') + " ";
  EXPECT_EQ(run.finish(), prefix + longLine + "\r\n" + prefix2 + "short\r\n");
}

// Every line end the source may use, and what the listing gets for it. The text after the
// line end is the next line; a form feed restarts the page count.
struct LineEndCase {
  const char* name;
  std::string source;
  std::string listed;  // what a source-only line writes after the prefix of line 1
  std::string next;    // the next line as listed, to show that the reader is in step
};

class SourceLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(SourceLineEnds, AreCopiedAndConsumedAsOneLineEnd) {
  const LineEndCase& c = GetParam();
  ListingRun run(c.source);
  run.start();
  run.sourceOnlyLine();
  run.sourceOnlyLine();
  EXPECT_EQ(run.finish(), test::numbered(1) + c.listed + test::numbered(2) + c.next) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AllForms, SourceLineEnds,
                         ::testing::Values(LineEndCase{"CrLf", "a\r\nb\r\n", "a\r\n", "b\r\n"},
                                           LineEndCase{"Lf", "a\nb\n", "a\r\n", "b\r\n"},
                                           LineEndCase{"CrAlone", "a\rb\r", "a\r\n", "b\r\n"},
                                           LineEndCase{"LfLfIsTwoLines", "a\n\nb\n", "a\r\n",
                                                       "\r\n"},
                                           LineEndCase{"CrLfFf", "a\r\n\fb\n", "a\r\n\f", "b\r\n"},
                                           LineEndCase{"CrFf", "a\r\fb\n", "a\r\f", "b\r\n"},
                                           LineEndCase{"CrFfLf", "a\r\f\nb\n", "a\r\f\n", "b\r\n"},
                                           LineEndCase{"LfFf", "a\n\fb\n", "a\r\n\f", "b\r\n"},
                                           LineEndCase{"Ff", "a\fb\n", "a\r\n\f", "b\r\n"},
                                           LineEndCase{"FfLf", "a\f\nb\n", "a\r\n\f\n", "b\r\n"},
                                           LineEndCase{"NoFinalLineEnd", "a\nb", "a\r\n", "b"},
                                           LineEndCase{"EndMarkInsideTheText",
                                                       "a\n\x1a"
                                                       "b\n",
                                                       "a\r\n", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourceLineEnds, AfterTheEndOfInputEveryCopyIsAnEmptyLineWithoutLineEnd) {
  ListingRun run("only");
  run.start();
  run.sourceOnlyLine();
  run.sourceOnlyLine();
  EXPECT_EQ(run.finish(), test::numbered(1) + "only" + test::numbered(2));
  EXPECT_EQ(run.st().nextLine, 3u);
}

TEST(SourceLineEnds, SkippedLinesConsumeTheSameCharactersAndWriteNothing) {
  ListingRun run("zero\none\r\n\ftwo\f\nthree\rfour\n");
  run.start();
  run.fullLine();
  EXPECT_EQ(run.listing().lineOnPage(), 2);
  run.skippedLine();
  run.skippedLine();
  run.skippedLine();
  EXPECT_EQ(run.listing().lineOnPage(), 2);  // form feeds of hidden lines do not count
  run.fullLine();
  EXPECT_EQ(run.finish(), "000001 0000 " + std::string(16, ' ') + " zero\r\n" + "000005 0000 " +
                              std::string(16, ' ') + " four\r\n");
}

TEST(LineNumbers, CountAsSixDecimalDigitsAndWrapAfterSixNines) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "000001"},      {10, "000010"},      {100, "000100"},     {100000, "100000"},
      {999999, "999999"}, {1000000, "000000"}, {1000001, "000001"},
  };
  for (auto [line, text] : cases) EXPECT_EQ(sixDigitLineNumber(line), text) << line;
}

// Lines "L1".."Ln" each listed as a full line.
std::string numberedLines(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += "L" + std::to_string(k) + "\n";
  return text;
}

std::vector<std::string> pagesOf(const std::string& listing) {
  std::vector<std::string> pages(1);
  for (char c : listing) {
    if (c == '\f')
      pages.emplace_back();
    else
      pages.back() += c;
  }
  return pages;
}

size_t linesIn(const std::string& page) {
  size_t n = 0;
  for (char c : page) n += c == '\n';
  return n;
}

TEST(PageModel, WithATitleAPageHoldsTheHeadingAndPageLengthMinusTwoLines) {
  ListingRun run(numberedLines(130));
  run.st().program.listingTitle = "MONITOR";
  run.start();
  for (int k = 0; k < 130; ++k) run.fullLine();
  std::string listing = run.finish();
  const std::string heading = "Title: MONITOR" + ListingRun::kStamp + "\r\n";
  std::vector<std::string> pages = pagesOf(listing);
  ASSERT_EQ(pages.size(), 3u);
  for (const std::string& page : pages) EXPECT_EQ(page.rfind(heading, 0), 0u);
  EXPECT_EQ(linesIn(pages[0]), 65u);  // the heading and 64 lines
  EXPECT_EQ(linesIn(pages[1]), 65u);
  EXPECT_EQ(linesIn(pages[2]), 3u);
  // The 65th line end of the first page starts the second one.
  EXPECT_NE(pages[0].find(" L64\r\n"), std::string::npos);
  EXPECT_EQ(pages[1].find(" L65\r\n"), heading.size() + 28);
}

TEST(PageModel, WithoutATitleThereIsNoHeadingAndNoFormFeedBeforeTheFirstPage) {
  ListingRun run(numberedLines(66));
  run.start();
  for (int k = 0; k < 66; ++k) run.fullLine();
  std::string listing = run.finish();
  EXPECT_EQ(listing.rfind("000001 ", 0), 0u);
  std::vector<std::string> pages = pagesOf(listing);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(linesIn(pages[0]), 65u);
  EXPECT_EQ(pages[1].rfind("000066 ", 0), 0u);
}

TEST(PageModel, CodeOnlyLinesAndNewPageCountLikeSourceLines) {
  ListingRun run("a\nb\n");
  run.options().pageLength = 4;
  run.st().program.listingTitle = "T";
  run.start();
  run.fullLine();
  run.codeOnlyLine();  // third line of the page: the page is full
  run.eject();         // an eject starts yet another page
  run.fullLine();
  std::string heading = "Title: T" + ListingRun::kStamp + "\r\n";
  std::string blanks16(16, ' ');
  EXPECT_EQ(run.finish(), heading + "000001 0000 " + blanks16 + " a\r\n" + "       0000 " +
                              blanks16 + "\r\n\f" + heading + "\f" + heading + "000002 0000 " +
                              blanks16 + " b\r\n");
}

TEST(PageModel, AFormFeedInTheSourceStartsAPageWithoutAHeading) {
  ListingRun run("a\fb\nc\nd\ne\n");
  run.options().pageLength = 4;
  run.st().program.listingTitle = "T";
  run.start();
  for (int k = 0; k < 5; ++k) run.sourceOnlyLine();
  std::string heading = "Title: T" + ListingRun::kStamp + "\r\n";
  // The form feed restarts the count at 1 and the line that ends with it is counted on
  // the new page, which then holds two more lines.
  EXPECT_EQ(run.finish(), heading + test::numbered(1) + "a\r\n\f" + test::numbered(2) + "b\r\n" +
                              test::numbered(3) + "c\r\n\f" + heading + test::numbered(4) +
                              "d\r\n" + test::numbered(5) + "e\r\n\f" + heading);
}

// Page lengths the switch parser accepts but no page can hold.
struct ShortPageCase {
  int16_t pageLength;
  bool title;
  size_t pages;  // for three listed lines
};

TEST(PageModel, PageLengthsTooShortForThePageStillListEveryLineAndEnd) {
  const ShortPageCase cases[] = {
      // No page breaks at all.
      {0, true, 1},
      {0, false, 1},
      {-5, true, 1},
      // A page holds the heading and one line; the last line end starts one more page.
      {1, true, 4},
      {2, true, 4},
      {3, true, 4},
      // One line a page.
      {1, false, 4},
      {2, false, 4},
  };
  for (const ShortPageCase& c : cases) {
    ListingRun run("a\nb\nc\n");
    run.options().pageLength = c.pageLength;
    if (c.title) run.st().program.listingTitle = "T";
    run.start();
    for (int k = 0; k < 3; ++k) run.fullLine();
    std::string listing = run.finish();
    SCOPED_TRACE(testing::Message() << "pageLength " << c.pageLength << " title " << c.title);
    std::vector<std::string> pages = pagesOf(listing);
    EXPECT_EQ(pages.size(), c.pages);
    for (const char* line : {" a\r\n", " b\r\n", " c\r\n"})
      EXPECT_NE(listing.find(line), std::string::npos);
    if (c.title) {
      for (const std::string& page : pages) EXPECT_EQ(page.rfind("Title: T", 0), 0u);
    }
  }
}

TEST(PageModel, UnpagedListingStillHonoursEjectsAndSourceFormFeeds) {
  ListingRun run(numberedLines(200) + "x\fy\n");
  run.options().pageLength = 0;
  run.st().program.listingTitle = "T";
  run.start();
  for (int k = 0; k < 200; ++k) run.fullLine();
  run.eject();
  run.sourceOnlyLine();
  run.sourceOnlyLine();
  std::vector<std::string> pages = pagesOf(run.finish());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(linesIn(pages[0]), 201u);
  EXPECT_EQ(pages[2], test::numbered(202) + "y\r\n");
}

TEST(PageHeading, IsTitleThenRunStampAndEmptyWithoutTitle) {
  ListingRun run("");
  run.st().program.listingTitle = "MONITOR";
  run.start();
  EXPECT_EQ(run.listing().pageHeading(), "Title: MONITOR" + ListingRun::kStamp);
  ListingRun untitled("");
  untitled.start();
  EXPECT_EQ(untitled.listing().pageHeading(), "");
}

TEST(ListingDiagnostics, CaretAndBannerFollowTheirLine) {
  ListingRun run("  LD A,1 junk\nX\n");
  run.start();
  run.st().diagnostics.add(MsgUnnecessaryExpressions + 128, 10);  // shown in pass 1
  run.st().diagnostics.add(MsgCannotOpenListing, 0);
  run.fullLine();
  run.st().diagnostics.add(MsgCommaExpected + 128, 2);
  run.codeOnlyLine();
  EXPECT_EQ(run.finish(), test::lines({
                              "000001 0000 " + test::code("") + "   LD A,1 junk",
                              test::blanks(10 + 28) + "^",
                              "  *****  Warning  ***** unnecessary expressions",
                              "  ******  Error  ****** cannot open listing file",
                              "       0000 " + test::code(""),
                              test::blanks(2 + 28) + "^",
                              "  *****  Warning  ***** comma expected",
                          }));
  EXPECT_EQ(run.st().errorCount, 3);
  // Only the diagnostic found in this pass reaches the console.
  EXPECT_EQ(run.console(), "cannot open listing file on line:000001 column:0\n");
}

TEST(ListingBuffer, AShortWriteIsReportedOnceAndTheCutListingReplacesNothing) {
  ListingRun run(numberedLines(2000));
  test::writeFile(run.listingName(), "the listing before\n");
  run.fs().writeLimit[run.listingName()] = 3 * kListingBufferSize + 100;
  run.start();
  for (int k = 0; k < 2000; ++k) run.fullLine();
  EXPECT_EQ(run.finish(), "the listing before\n");
  EXPECT_EQ(run.console(), "disk full cannot finish listing\n");
  EXPECT_TRUE(run.st().context.outputLost);
}

TEST(ListingBuffer, NothingIsWrittenWithoutTheListingAndTheSourceStaysInStep) {
  ListingRun run("a\nb\nc\n");
  run.options().listingRequested = false;
  run.start();
  EXPECT_FALSE(test::fileExists(run.listingName()));
  run.fullLine();
  run.skippedLine();
  run.fullLine();
  run.finish();
  EXPECT_FALSE(test::fileExists(run.listingName()));
  EXPECT_EQ(run.st().line.number, 3u);
}

TEST(OpenListing, FilesThatCannotBeCreatedGiveDiagnostic42AndTheRunGoesOn) {
  ListingRun run("a\n");
  run.options().symbolFileEnabled = true;
  run.fs().cannotCreate = {run.listingName(), run.symbolFileName()};
  run.start();
  EXPECT_TRUE(run.st().lineOutputs.empty());  // nothing is listed
  ASSERT_EQ(run.st().diagnostics.count, 2);
  EXPECT_EQ(run.st().diagnostics.entries[0], std::make_pair(uint8_t{42}, uint8_t{0}));
  EXPECT_EQ(run.st().diagnostics.entries[1], std::make_pair(uint8_t{42}, uint8_t{0}));
  run.fullLine();  // the first listed line reports them
  run.finish();
  EXPECT_EQ(run.console(),
            "cannot open listing file on line:000001 column:0\n"
            "cannot open listing file on line:000001 column:0\n");
  EXPECT_EQ(run.st().errorCount, 2);
}

TEST(OpenListing, OnlyTheSymbolFileFailingKeepsTheListing) {
  ListingRun run("a\n");
  run.options().symbolFileEnabled = true;
  run.fs().cannotCreate = {run.symbolFileName()};
  run.start();
  EXPECT_EQ(run.st().lineOutputs.size(), 1u);
  run.fullLine();
  std::string listing = run.finish();
  EXPECT_NE(listing.find("Error  ****** cannot open listing file"), std::string::npos);
  EXPECT_FALSE(test::fileExists(run.symbolFileName()));
}

TEST(OpenListing, RefusesToOverwriteTheSourceWithEitherFile) {
  for (bool symbolFile : {false, true}) {
    ListingRun run("a\n");
    run.options().symbolFileEnabled = true;
    (symbolFile ? run.names().symbolFileName : run.names().listingName) = run.names().sourceName;
    EXPECT_THROW(run.start(), host::FatalError);
    EXPECT_EQ(test::readFile(run.names().sourceName), "a\n");
  }
}

TEST(ListingVolume, AMillionLinesListInStepAndTheLineNumberWraps) {
  std::string source;
  source.reserve(5'000'000);
  for (int k = 0; k < 1'000'000; ++k) source += " NOP\n";
  ListingRun run(source + "LAST\n");
  run.options().pageLength = 0;
  run.start();
  for (int k = 0; k < 1'000'000; ++k) run.fullLine();
  EXPECT_EQ(sixDigitLineNumber(run.st().line.number), "000000");
  run.fullLine();
  std::string listing = run.finish();
  const size_t lineSize = 29 + 4 + 2;
  ASSERT_EQ(listing.size(), 1'000'000 * lineSize + 29 + 6);
  EXPECT_EQ(listing.substr(999'999 * lineSize, lineSize + 7),
            "000000 0000 " + std::string(16, ' ') + "  NOP\r\n000001 ");
  EXPECT_EQ(listing.substr(listing.size() - 6), "LAST\r\n");
}

}  // namespace
}  // namespace asm180
