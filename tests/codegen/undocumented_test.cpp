// The undocumented Z80 instructions of --undocumented: every form with its bytes (checked
// against binutils-z80 with -march=z80+full by crosscheck_forms.py beside this file), the
// forms that stay wrong, and the plain run, where the names are ordinary symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "assemble.h"
#include "test_support.h"

namespace {

using asm180::Settings;
using asm180::test::assemble;
using asm180::test::Assembly;
using asm180::test::Diagnostic;
using asm180::test::hexBytes;
using asm180::test::messageText;

Settings undocumented() {
  Settings s;
  s.undocumented = true;
  return s;
}

struct Form {
  const char* source;
  const char* bytes;
};

const Form kUndocumentedForms[] = {
    // BEGIN UNDOCUMENTED FORMS
    {"LD A,IXH", "DD 7C"},
    {"LD A,IXL", "DD 7D"},
    {"LD A,IYH", "FD 7C"},
    {"LD A,IYL", "FD 7D"},
    {"LD B,IXH", "DD 44"},
    {"LD C,IXL", "DD 4D"},
    {"LD D,IYH", "FD 54"},
    {"LD E,IYL", "FD 5D"},
    {"LD IXH,A", "DD 67"},
    {"LD IXH,B", "DD 60"},
    {"LD IXL,C", "DD 69"},
    {"LD IYH,D", "FD 62"},
    {"LD IYL,E", "FD 6B"},
    {"LD IXH,IXH", "DD 64"},
    {"LD IXH,IXL", "DD 65"},
    {"LD IXL,IXH", "DD 6C"},
    {"LD IYH,IYL", "FD 65"},
    {"LD IYL,IYL", "FD 6D"},
    {"LD IXH,5", "DD 26 05"},
    {"LD IXL,0FFH", "DD 2E FF"},
    {"LD IYH,-128", "FD 26 80"},
    {"LD IYL,58", "FD 2E 3A"},
    {"LD A,XH", "DD 7C"},
    {"LD XL,B", "DD 68"},
    {"LD YH,YL", "FD 65"},
    {"LD YL,7", "FD 2E 07"},
    {"ld e,xl", "DD 5D"},
    {"ADD A,IXH", "DD 84"},
    {"ADC A,IXL", "DD 8D"},
    {"SUB IYH", "FD 94"},
    {"SBC A,IYL", "FD 9D"},
    {"AND IXH", "DD A4"},
    {"XOR IXL", "DD AD"},
    {"OR IYH", "FD B4"},
    {"CP IYL", "FD BD"},
    {"ADD A,YH", "FD 84"},
    {"INC IXH", "DD 24"},
    {"INC IXL", "DD 2C"},
    {"DEC IYH", "FD 25"},
    {"DEC IYL", "FD 2D"},
    {"INC XL", "DD 2C"},
    {"SLL B", "CB 30"},
    {"SLL C", "CB 31"},
    {"SLL D", "CB 32"},
    {"SLL E", "CB 33"},
    {"SLL H", "CB 34"},
    {"SLL L", "CB 35"},
    {"SLL A", "CB 37"},
    {"SLL (HL)", "CB 36"},
    {"SLL (IX+5)", "DD CB 05 36"},
    {"SLL (IY-2)", "FD CB FE 36"},
    {"SL1 E", "CB 33"},
    {"SL1 (HL)", "CB 36"},
    {"SL1 (IX-128)", "DD CB 80 36"},
    {"IN F,(C)", "ED 70"},
    {"in f,(c)", "ED 70"},
    {"IN (C)", "ED 70"},
    {"OUT (C),0", "ED 71"},
    // END UNDOCUMENTED FORMS
};

std::string lowHigh(size_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned>(address & 0xFF),
                static_cast<unsigned>(address >> 8));
  return text;
}

// Every form is followed by JP *, whose operand shows where the location counter stands.
TEST(UndocumentedForms, EveryFormGivesItsBytesAndLength) {
  for (const Form& form : kUndocumentedForms) {
    SCOPED_TRACE(form.source);
    const Assembly result =
        assemble(std::string(" ") + form.source + "\n JP *\n", "", undocumented());
    const std::string code(form.bytes);
    EXPECT_EQ(hexBytes(result.bytes), code + " C3 " + lowHigh((code.size() + 1) / 3));
    EXPECT_TRUE(result.diagnostics.empty());
  }
}

using Expected = std::vector<std::pair<std::string, int>>;  // (message, column)

Expected placed(const Assembly& result) {
  Expected out;
  for (const Diagnostic& d : result.diagnostics) out.emplace_back(messageText(d.message), d.column);
  return out;
}

struct Case {
  const char* source;  // VAL is 5, defined at the end of the source
  const char* bytes;
  Expected diagnostics;
};

// Forms that are still wrong with the option, and operands that reach pass 2. Each stands
// between two jumps to a label after them, whose targets show that the location counter and
// the stored expressions stayed in step.
const std::vector<Case> kCases = {
    // H and L under an index prefix are the halves themselves, and one instruction has one
    // prefix.
    {"LD H,IXH", "", {{"improper element in expression", 9}, {"unnecessary expressions", 9}}},
    {"LD IXL,L", "", {{"improper element in expression", 9}, {"unnecessary expressions", 9}}},
    {"LD IXH,IYL", "", {{"improper element in expression", 11}, {"unnecessary expressions", 11}}},
    {"LD IXH,(HL)", "", {{"improper element in expression", 9}, {"unnecessary expressions", 9}}},
    {"LD IXH,256", "DD 26 00", {{"expression must be in range -128 to 255", 12}}},
    {"LD IXH,VAL", "DD 26 05", {}},
    {"ADD IXH,A", "", {{"improper element in expression", 8}, {"unnecessary expressions", 8}}},
    {"PUSH IXH", "", {{"improper element in expression", 9}, {"unnecessary expressions", 9}}},
    {"BIT 0,IXH", "", {{"improper element in expression", 10}, {"unnecessary expressions", 10}}},
    {"IN IXH,(C)", "", {{"improper element in expression", 7}, {"unnecessary expressions", 7}}},
    {"SLL IXH", "", {{"improper element in expression", 8}, {"unnecessary expressions", 8}}},
    {"SLL (IX+VAL)", "DD CB 05 36", {}},
    // OUT (C) writes 0 only, and the value must be known in the first pass.
    {"OUT (C),1", "", {{"improper element in expression", 11}}},
    {"OUT (C),VAL-5", "", {{"improper element in expression", 15}}},
    {"OUT (C),(0)", "", {{"improper element in expression", 10}, {"unnecessary expressions", 10}}},
    {"OUT (C),IXH", "", {{"improper element in expression", 12}, {"unnecessary expressions", 12}}},
    // IN (C) is written in any case, like IN r,(C).
    {"IN (5)",
     "ED 70",
     {{"improper element in expression", 6},
      {"unmatched parenthesis", 6},
      {"unnecessary expressions", 6}}},
    // The names are reserved words now.
    {"IXH: NOP", "00", {{"attempt to redefine symbol", 2}}},
};

TEST(UndocumentedForms, WrongOperandsAreReportedAndKeepTheCodeInStep) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    const Assembly result = assemble(
        std::string(" JP LATER\n ") + c.source + "\n JP LATER\nLATER: NOP\n .EQU VAL,5\n", "",
        undocumented());
    const std::string row(c.bytes);
    const size_t rowLength = (row.size() + 1) / 3;
    const std::string jump = "C3 " + lowHigh(6 + rowLength);
    EXPECT_EQ(hexBytes(result.bytes), jump + (row.empty() ? "" : " " + row) + " " + jump + " 00");
    EXPECT_EQ(placed(result), c.diagnostics);
  }
}

// Only the option reserves the names: without it they are names like any other, and the
// undocumented forms of IN and OUT are wrong as they always were.
TEST(UndocumentedForms, TheNamesAreReservedOnlyWithTheOption) {
  const std::string source =
      "IXH: NOP\n"
      " .EQU XL,7\n"
      " LD A,IXH\n"
      " LD B,XL\n"
      " SLL A\n"
      " IN F,(C)\n"
      " IN (C)\n"
      " OUT (C),0\n";
  const Assembly plain = assemble(source);
  // IXH is the label's address 0; an undefined opcode holds three bytes of 0.
  EXPECT_EQ(hexBytes(plain.bytes), "00 3E 00 06 07 00 00 00");
  const std::vector<Diagnostic> plainDiagnostics = {
      {5, 20, 4}, {6, 17, 5}, {6, 7, 5}, {7, 17, 5}, {7, 7, 5}, {8, 17, 10}, {8, 7, 10}};
  EXPECT_EQ(plain.diagnostics, plainDiagnostics);

  const Assembly reserved = assemble(source, "", undocumented());
  EXPECT_EQ(hexBytes(reserved.bytes), "00 DD 7C DD 45 CB 37 ED 70 ED 70 ED 71");
  const std::vector<Diagnostic> reservedDiagnostics = {{1, 12, 1}, {2, 27, 8}};
  EXPECT_EQ(reserved.diagnostics, reservedDiagnostics);
}

// The machine level applies to the new mnemonic and forms as to every other operation.
TEST(UndocumentedForms, DrawTheMachineLevelWarningAtLevelZero) {
  const Assembly result = assemble(" SLL A\n IN F,(C)\n", "-M0", undocumented());
  EXPECT_EQ(hexBytes(result.bytes), "CB 37 ED 70");
  const std::vector<Diagnostic> expected = {{1, 45, 0}, {2, 45, 0}};
  EXPECT_EQ(result.diagnostics, expected);
}

// The option is the run's, from the command line: a run that does not assemble cannot use it.
TEST(UndocumentedOption, NeedsTheAssembler) {
  asm180::test::TempDir dir;
  asm180::test::writeFile(dir.file("prog.asm"), " SLL A\n");
  const asm180::test::RunResult r =
      asm180::test::runAsm180(dir.path(), {"--undocumented", "-A", "prog"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "asm180: --undocumented: needs the assembler, which -A turns off\n"
            "Try 'asm180 --help'.\n");
  EXPECT_EQ(asm180::test::listDir(dir.path()), std::vector<std::string>{"prog.asm"});
}

}  // namespace
