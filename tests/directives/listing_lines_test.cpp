// How the directives shape the listing: the line breaks of the data directives, hidden
// lines, page ejects, the title, and the value shown by equates and reservations.
#include <gtest/gtest.h>

#include <string>

#include "directive_support.h"

namespace asm180 {
namespace {

// The listing lines before the closing line end (the symbol table is switched off).
std::string listingOf(const std::string& source) {
  test::Assembly a = test::assemble(source, "-S");
  const std::string tail = "\r\n";
  std::string text = a.listing;
  if (text.size() >= tail.size() && text.compare(text.size() - 2, 2, tail) == 0)
    text.resize(text.size() - 2);
  return text;
}

struct ListingCase {
  const char* what;
  const char* source;
  const char* listing;
};

const ListingCase kListingCases[] = {
    {"twenty bytes on lines of 8, 8 and 4",
     " .DB 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n",
     "000001 0000 0102030405060708  .DB 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\r\n"
     "       0008 090A0B0C0D0E0F10\r\n"
     "       0010 11121314        \r\n"},
    {"a string counts each character", "T: .DB \"ABCDEFGHIJ\",0\n",
     "000001 0000 4142434445464748 T: .DB \"ABCDEFGHIJ\",0\r\n"
     "       0008 494A00          \r\n"},
    {"four words a line", " .DW 1,2,3,4,5\n .DRW 1,2,3,4\n",
     "000001 0000 0001000200030004  .DW 1,2,3,4,5\r\n"
     "       0008 0005            \r\n"
     "000002 000A 0100020003000400  .DRW 1,2,3,4\r\n"},
    {"a deferred word is listed where it falls", " .DW 1,2,3,4,F\nF: NOP\n",
     "000001 0000 0001000200030004  .DW 1,2,3,4,F\r\n"
     "       0008 000A            \r\n"
     "000002 000A 00               F: NOP\r\n"},
    {"the diagnostics follow the last line of the statement", " .DB 300,1,2,3,4,5,6,7,8\n",
     "000001 0000 2C01020304050607  .DB 300,1,2,3,4,5,6,7,8\r\n"
     "       0008 08              \r\n"
     "  *****  Warning  ***** expression must be in range -128 to 255\r\n"},
    // With the listing off a data statement disappears, unless it has a diagnostic before its
    // first break, which lists its first line in full.
    {"listing switched off in the source",
     " .COMMAND -L\n .DB 1,2,3,4,5,6,7,8,9\n .DB 300,1,2,3,4,5,6,7,8\n"
     " .DB 1,2,3,4,5,6,7,8,300\n .COMMAND +L\n NOP\n NOP\n",
     "000003 0009 2C01020304050607  .DB 300,1,2,3,4,5,6,7,8\r\n"
     "       0011 08              \r\n"
     "  *****  Warning  ***** expression must be in range -128 to 255\r\n"
     "       001A 2C              \r\n"
     "  *****  Warning  ***** expression must be in range -128 to 255\r\n"
     "000006 001B 00                NOP\r\n"
     "000007 001C 00                NOP\r\n"},
    {"an eject starts a page and is not listed", " NOP\n .EJECT\n NOP\n",
     "000001 0000 00                NOP\r\n"
     "\f000003 0001 00                NOP\r\n"},
    {"equates show their value", " .ORG 100H\n .EQU X,1234H\nY: .CEQU F\nF: NOP\n",
     "000001 0100                   .ORG 100H\r\n"
     "000002 1234                   .EQU X,1234H\r\n"
     "000003 0100                  Y: .CEQU F\r\n"
     "000004 0100 00               F: NOP\r\n"},
    {"a reservation shows the address before it", " .DS 10\n NOP\n .ALIGN\n",
     "000001 0000                   .DS 10\r\n"
     "000002 000A 00                NOP\r\n"
     "000003 000B 00                .ALIGN\r\n"},
    {"a segment switch shows the segment's address", " .SEGMENT S,8000H\n NOP\n S\n NOP\n .CODE\n",
     "000001 0000                   .SEGMENT S,8000H\r\n"
     "000002 0000 00                NOP\r\n"
     "000003 0000                   S\r\n"
     "000004 0000 00                NOP\r\n"
     "000005 0001                   .CODE\r\n"},
};

TEST(DirectiveListing, Lines) {
  for (const ListingCase& c : kListingCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listingOf(c.source), c.listing);
  }
}

TEST(DirectiveListing, TheLastTitleHeadsEveryPage) {
  std::string listing = listingOf(" .TITLE \"FIRST\"\n .TITLE \"LAST\"\n .EJECT\n NOP\n");
  const std::string heading =
      "Title: LAST File: PROG.ASM Created: 12/01/2026 14:05:09 Assembled: 12/22/2026  9:05:07\r\n";
  EXPECT_EQ(listing, heading +
                         "000001 0000                   .TITLE \"FIRST\"\r\n"
                         "000002 0000                   .TITLE \"LAST\"\r\n"
                         "\f" +
                         heading + "000004 0000 00                NOP\r\n");
}

}  // namespace
}  // namespace asm180
