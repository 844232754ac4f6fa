// Display columns as GCC counts them: tabs to multiples of 8, characters of UTF-8 by the width
// a terminal gives them, stray bytes one each.
#include "report/display_column.h"

#include <gtest/gtest.h>

#include <string>

namespace asm180::report {
namespace {

TEST(DisplayColumn, CountsTabsCharactersAndStrayBytesAsATerminalShowsThem) {
  struct Case {
    const char* line;
    uint32_t byteColumn, display;
  } cases[] = {
      {"ld a,5", 0, 0},         // no column stays none
      {"ld a,5", 6, 6},         // plain text: bytes
      {"\tld", 2, 9},           // a tab at the start
      {"abc\tx", 5, 9},         // a tab after three
      {"12345678\tx", 10, 17},  // a tab at a tab stop goes on a whole stop
      {"\t\tx", 3, 17},
      {"\tab\n", 4, 11},            // the line end itself
      {"\xc3\xa9x", 3, 2},          // é: two bytes, one column
      {"\xe6\x97\xa5x", 4, 3},      // 日: three bytes, two columns
      {"\xef\xbc\xa1x", 4, 3},      // a fullwidth A
      {"\xf0\x9f\x98\x80x", 5, 3},  // an emoji of four bytes, two columns
      {"e\xcc\x81x", 4, 2},         // e and a combining acute: one column
      {"\xe2\x80\x8bx", 4, 1},      // a zero width space
      {"\xc2\xadx", 3, 2},          // the soft hyphen takes its column
      {"a\xe6\x97\xa5", 3, 2},      // a byte inside a character: the character's column
      {"a\xe6\x97\xa5", 4, 2},
      {"\xffx", 2, 2},          // a byte no character begins with
      {"\x80x", 2, 2},          // a stray continuation byte
      {"\xc0\xafx", 3, 3},      // an overlong form: two stray bytes
      {"\xed\xa0\x80x", 4, 4},  // a surrogate: three stray bytes
      {"\xe6\x97x", 3, 3},      // a character cut short
      {"ab", 5, 5},             // past the text, a column a byte
      {"", 7, 7},               // a line not read: the byte column
  };
  for (const Case& c : cases)
    EXPECT_EQ(displayColumn(c.line, c.byteColumn), c.display)
        << testing::PrintToString(std::string(c.line)) << " column " << c.byteColumn;
}

}  // namespace
}  // namespace asm180::report
