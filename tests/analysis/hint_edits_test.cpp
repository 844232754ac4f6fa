// The edits that go with the hints of the gnu form: each, applied to the source, writes what
// its note says, and the statement then assembles without the diagnostic.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis_fixture.h"

namespace asm180::analysis::test {
namespace {

// The texts of the project's files with every hint's edit applied, the last first.
std::map<std::string, std::string> edited(const Analysis& a, const Project& project) {
  std::map<std::string, std::string> texts(project.begin(), project.end());
  std::vector<const Note::Edit*> edits;
  for (const Diagnostic& d : a.diagnostics)
    for (const Note& n : d.notes)
      if (n.edit) edits.push_back(&*n.edit);
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
    const Place& at = (*e)->at;
    std::string& text = texts[std::string(a.fileName(at))];
    size_t start = 0;
    for (uint32_t line = 1; line < at.line; ++line) start = text.find('\n', start) + 1;
    text.replace(start + at.column - 1, at.endColumn - at.column, (*e)->text);
  }
  return texts;
}

TEST(HintEdits, WriteWhatTheNoteSaysAndMendTheStatement) {
  struct Case {
    const char* what;
    std::string source;
    std::string fixed;
    std::vector<std::string> arguments = {};
  } cases[] = {
      {"a directive without its dot", "        ORG     100H\n", "        .ORG     100H\n"},
      {"an equate after a label", "TEN:    EQU     10\n", "TEN:    .CEQU     10\n"},
      {"a mnemonic one letter off", "        LF      A,1\n", "        LD      A,1\n"},
      {"a label without its colon before a directive, the blanks kept",
       "BDOS    EQU     5       ; the entry\n", "BDOS:    .CEQU     5       ; the entry\n"},
      {"a label without its colon before a mnemonic", "LOOP    DJNZ    LOOP\n",
       "LOOP:    DJNZ    LOOP\n"},
      {"$ for the location counter", "        JR      $+2\n", "        JR      *+2\n"},
      {"a string between apostrophes, a double quote in it escaped",
       "        .DB     'Hello',0,'a\"b'\n", "        .DB     \"Hello\",0,\"a\\\"b\"\n"},
      {"(IX) and (iy) without an offset", "        LD      A,(IX)\n        ld      (iy),b\n",
       "        LD      A,(IX+0)\n        ld      (iy+0),b\n"},
      {"the accumulator before the operand, the comma's blanks too",
       "        SUB     A,5     ; five\n        and     a, 0FH\n",
       "        SUB     5     ; five\n        and     0FH\n"},
      {"with the macro phase off and CR LF line ends",
       "BDOS EQU 5\r\n        SUB A,5\r\n",
       "BDOS: .CEQU 5\r\n        SUB 5\r\n",
       {"-M1"}},
  };
  for (const Case& c : cases) {
    const Project project{{"prog.asm", c.source}};
    const Analysis a = analyzeInMemory(project, c.arguments);
    EXPECT_FALSE(a.diagnostics.empty()) << c.what;
    const std::string fixed = edited(a, project)["prog.asm"];
    EXPECT_EQ(fixed, c.fixed) << c.what;
    EXPECT_EQ(gnuText(analyzeInMemory({{"prog.asm", fixed}}, c.arguments)), "") << c.what;
  }
}

// A hint whose text a macro made, or that names no edit, or whose statement means other
// characters than those it would change, comes without one.
TEST(HintEdits, AreLeftOutWhereTheTextIsNotPlainlyTheOneToChange) {
  struct Case {
    const char* what;
    std::string source;
  } cases[] = {
      {"text a macro made", "define(`SUBA', `sub a,$1')dnl\n        SUBA(5)\n"},
      {"an undocumented instruction", "        SLL     A\n"},
      {"a name significant to 8 characters", "LONGNAME1: NOP\nLONGNAME2: NOP\n"},
      {"apostrophes doubled", "        LD      HL,'it''s'\n"},
      {"an apostrophe escaped before the last", "        .DB     'a\\'b'\n"},
      // The column wraps at 256, and the note still stands.
      {"an operation beyond the 255 columns the assembler counts",
       std::string(300, ' ') + "ORG 100H\n"},
  };
  for (const Case& c : cases) {
    const Analysis a = analyzeInMemory({{"prog.asm", c.source}});
    bool hinted = false;
    for (const Diagnostic& d : a.diagnostics)
      for (const Note& n : d.notes) {
        hinted = hinted || n.hint;
        EXPECT_FALSE(n.edit) << c.what << ": " << n.text;
      }
    EXPECT_TRUE(hinted) << c.what;
  }
}

TEST(HintEdits, StandInTheIncludedFileTheStatementIsIn) {
  const Project project{{"prog.asm", "        NOP\n        include(t.inc)\n"},
                        {"t.inc", "; t.inc\nMSG DB 1\n"}};
  const Analysis a = analyzeInMemory(project);
  EXPECT_EQ(edited(a, project)["t.inc"], "; t.inc\nMSG: .DB 1\n");
}

}  // namespace
}  // namespace asm180::analysis::test
