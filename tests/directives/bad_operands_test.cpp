// Every directive with malformed operands: the run finishes, and the deferred expression of
// the next statement still meets its own record in pass 2.
#include <gtest/gtest.h>

#include <string>

#include "directive_support.h"

namespace asm180 {
namespace {

const char* const kOperations[] = {
    ".NULL", ".OPDEF", ".ORG",   ".EJECT", ".PAGE", ".SET",     ".DB",   ".DW",
    ".DRW",  ".DS",    ".CSET",  ".CEQU",  ".RS",   ".SEGMENT", ".CODE", ".COMMAND",
    ".EQU",  ".TITLE", ".ALIGN", "SEG",    "FOO",   "MOD",      "5",
};

// No quotes: an unclosed string or character constant runs on into the next lines by design.
const char* const kOperands[] = {
    "",
    ",",
    ",,",
    "(",
    ")",
    "((((1",
    "A",
    "HL",
    "(HL)",
    "5 6",
    "+",
    "-",
    "*",
    "1/0",
    "NOWHERE,",
    ",NOWHERE",
    "LD",
    ".ORG",
    "NOWHERE+",
    "~",
    "$",
    "0x",
    "\\",
    "?",
    "\x01",
    "SEG",
    ".CODE",
    "NEW1 NEW2,3",
    "NEW3,NEW4,NEW5",
    "-M0 +X +Q",
    "+AM +Pdev: x.y",
    "1,2,3,4,5,6,7,8,9,10",
};

TEST(DirectiveBadOperands, RunFinishesAndStoredExpressionsStayInStep) {
  std::string longOperand(300, '+');
  for (const char* operation : kOperations) {
    for (std::string operand : kOperands) {
      for (int variant = 0; variant < 2; ++variant) {
        if (variant == 1) operand = operand + longOperand;
        const std::string line = std::string(" ") + operation + " " + operand;
        SCOPED_TRACE(line);
        test::Assembly a = test::assemble(" .SEGMENT SEG,100H\n" + line + "\n .DW FWD\nFWD: NOP\n");
        ASSERT_GE(a.placed.size(), 3u) << a.console;
        const size_t n = a.placed.size();
        // .DW FWD gives FWD's offset in its segment; the NOP after it stands there.
        const uint16_t base = operation == std::string("SEG") ? 0x100 : 0;
        const uint16_t nop = a.placed[n - 1].first;
        const auto value =
            static_cast<uint16_t>(a.placed[n - 3].second << 8 | a.placed[n - 2].second);
        EXPECT_EQ(value, static_cast<uint16_t>(nop - base)) << a.console;
        EXPECT_EQ(a.placed[n - 1].second, 0x00);
        EXPECT_EQ(a.console.find("loss of sync"), std::string::npos) << a.console;
        EXPECT_EQ(a.console.find("lost sync"), std::string::npos) << a.console;
      }
    }
  }
}

TEST(DirectiveBadOperands, QuotesAndTheEndOfTheInputNeverHang) {
  const char* const operands[] = {"\"", "\"abc", "'", "'ab", "\"\\", "'\\", "\"AB\",'"};
  for (const char* operation : kOperations) {
    for (const char* operand : operands) {
      for (const char* after : {"\n NOP\n", ""}) {
        const std::string source = std::string(" ") + operation + " " + operand + after;
        SCOPED_TRACE(source);
        test::Assembly a = test::assemble(source);
        EXPECT_NE(a.console.find("lines assembled"), std::string::npos) << a.console;
        EXPECT_EQ(a.console.find("sync"), std::string::npos) << a.console;
      }
    }
  }
}

}  // namespace
}  // namespace asm180
