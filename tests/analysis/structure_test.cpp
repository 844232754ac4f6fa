// What the run in memory knows of a program's shape for an editor's folds and its call
// hierarchy: the built-in calls of the macro phase written over several lines, the
// lines that switch segments, and where each label is in the input and its object file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_fixture.h"

namespace asm180::analysis::test {
namespace {

std::string at(const Analysis& a, const Place& p) {
  return lineText(a, p) + ":" + std::to_string(p.column);
}

TEST(AnalysisStructure, KnowsTheDefinesAndConditionalsWrittenOverSeveralLines) {
  const Analysis a = analyzeInMemory(
      {{"main.asm",
        "define(`ONE', `nop')dnl\n"         // 1: one line: no block
        "define(`TWO', `nop\n"              // 2
        "        nop')dnl\n"                // 3
        "ifdef(`TWO', `\n"                  // 4
        "        ld a,1', `\n"              // 5
        "        ld a,2')dnl\n"             // 6
        "macro(PAIR, `ld $1,$2\n"           // 7
        "        ld $2,$1')dnl\n"           // 8
        "define(`LATER', `ifelse($1,0,`\n"  // 9: the ifelse is quoted: only the define
        "        xor a')')dnl\n"            // 10
        "        LATER(0)\n"                // 11: produced by a macro: none
        "        include(inc.inc)\n"},
       {"inc.inc", "pushdef(`TWO',\n        `halt')dnl\n"}});
  // Each from its name to after its closing parenthesis.
  std::vector<std::string> blocks;
  for (const BuiltinCall& b : a.builtinCalls)
    if (b.name != "dnl" && b.end.line > b.place.line)
      blocks.push_back(b.name + " " + at(a, b.place) + "-" + at(a, b.end));
  EXPECT_EQ(blocks, (std::vector<std::string>{
                        "define main.asm:2:1-main.asm:3:14", "ifdef main.asm:4:1-main.asm:6:17",
                        "macro main.asm:7:1-main.asm:8:19", "define main.asm:9:1-main.asm:10:18",
                        "pushdef inc.inc:1:1-inc.inc:2:16"}));
}

TEST(AnalysisStructure, KnowsTheLinesThatSwitchSegments) {
  const Analysis a = analyzeInMemory({{"main.asm",
                                       "        .SEGMENT DATA,8000H\n"  // 1: defines only
                                       "        NOP\n"                  // 2
                                       "        DATA\n"                 // 3
                                       "BUF:    .DS 4\n"                // 4
                                       "        .CODE\n"                // 5
                                       "        NOP\n"}});              // 6
  std::vector<std::string> lines;
  for (const Place& p : a.segmentSwitches) lines.push_back(lineText(a, p));
  EXPECT_EQ(lines, (std::vector<std::string>{"main.asm:3", "main.asm:5"}));
}

TEST(AnalysisStructure, PlacesEachLabelInTheInputAndInItsSegment) {
  const Analysis a = analyzeInMemory({{"main.asm",
                                       "define(`TWO', `nop\n"  // 1
                                       "        nop')dnl\n"    // 2
                                       "START:  TWO\n"         // 3: input line 1
                                       "        .SEGMENT HIGH,0F000H\n"
                                       "        HIGH\n"
                                       "FAR:\n"  // 6: input line 5
                                       "        RET\n"}});
  for (const Symbol& s : a.symbols) {
    ASSERT_EQ(s.definitions.size(), 1u) << s.name;
    const Definition& d = s.definitions[0];
    if (s.name == "START") {
      EXPECT_EQ(d.inputLine, 1u);
      EXPECT_EQ(d.origin, 0);
    } else if (s.name == "FAR") {
      // After the two lines of TWO's expansion.
      EXPECT_EQ(d.inputLine, 5u);
      EXPECT_EQ(d.origin, 0xF000);
    }
  }
  // RET stands where FAR's origin and value put it.
  ASSERT_FALSE(a.statements.empty());
  EXPECT_EQ(a.statements.back().address, 0xF000);
}

}  // namespace
}  // namespace asm180::analysis::test
