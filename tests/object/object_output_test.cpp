// Object files of whole programs: exact records in both formats, address breaks from the
// directives, and the segment files, each read back by srec_info.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble_in_dir.h"
#include "srecord_check.h"
#include "test_support.h"

namespace asm180 {
namespace {

using test::readFile;

struct ProgramCase {
  const char* source;
  const char* switches;
  const char* object;
};

const ProgramCase kPrograms[] = {
    {" .ORG 100H\n LD A,1\n .END 100H\n", "", ":020100003E01BE\r\n:00010001FE\r\n"},
    {" .ORG 100H\n LD A,1\n .END 100H\n", "+AM", "S10501003E01BA\r\nS9030100FB\r\n"},
    {" .ORG 100H\n LD A,1\n", "", ":020100003E01BE\r\n:00000001FF\r\n"},
    {" .ORG 100H\n LD A,1\n", "+AM", "S10501003E01BA\r\nS9030000FC\r\n"},
    {"; nothing but a comment\n", "", ":00000001FF\r\n"},
    // Reservations start a new record after the reserved space, in both passes.
    {" .ORG 100H\n NOP\n .DS 10\n NOP\n .RS 2\n NOP\n", "",
     ":0101000000FE\r\n:01010B0000F3\r\n:01010E0000F0\r\n:00000001FF\r\n"},
    {" .ORG 100H\n NOP\n .DS 10\n NOP\n .RS 2\n NOP\n", "+AM",
     "S104010000FA\r\nS104010B00EF\r\nS104010E00EC\r\nS9030000FC\r\n"},
    // Code that runs on past FFFFH: its record ends there, and the bytes at 0000H, where the
    // listing shows them, start the next.
    {" .ORG 0FFFEH\n LD A,1\n LD B,2\n", "",
     ":02FFFE003E01C2\r\n:020000000602F6\r\n:00000001FF\r\n"},
    {" .ORG 0FFFEH\n LD A,1\n LD B,2\n", "+AM",
     "S105FFFE3E01BE\r\nS10500000602F2\r\nS9030000FC\r\n"},
    // The format can be chosen in the source.
    {" .COMMAND +AM\n NOP\n", "", "S104000000FB\r\nS9030000FC\r\n"},
};

TEST(ObjectOutput, ProgramsGiveExactRecords) {
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(std::string(c.source) + " with " + c.switches);
    test::TempDir dir;
    test::assembleInDir(dir, c.source, c.switches);
    EXPECT_EQ(readFile(dir.file("PROG.OBJ")), c.object);
    bool intel = c.object[0] == ':';
    EXPECT_EQ(test::srecordProblems(dir.file("PROG.OBJ"), intel), "");
  }
}

// Three segments, code added to each in several pieces.
constexpr const char* kThreeSegments =
    " .SEGMENT RAMSEG,8000H\n"
    " .SEGMENT DATA 4000H\n"
    " .ORG 100H\n"
    "START: LD A,1\n"
    " RAMSEG\n"
    " .DB 1,2\n"
    " DATA\n"
    " .DW 1234H\n"
    " .CODE\n"
    " JP START\n"
    " RAMSEG\n"
    " .DB 3\n"
    " DATA\n"
    " .DRW 5678H\n"
    " .CODE\n"
    " HALT\n"
    " .END START\n";

TEST(ObjectOutput, ThreeSegmentsInOneFileOrOneFilePerSegment) {
  struct Records {
    const char* code[3];
    const char* ram[2];
    const char* data[2];
    const char* end;
  };
  const Records intel = {{":020100003E01BE", ":03010200C3000136", ":010105007683"},
                         {":0280000001027B", ":01800200037A"},
                         {":02400000123478", ":024002007856EE"},
                         ":00010001FE"};
  const Records motorola = {{"S10501003E01BA", "S1060102C3000132", "S1040105767F"},
                            {"S1058000010277", "S10480020376"},
                            {"S1054000123474", "S10540027856EA"},
                            "S9030100FB"};
  for (bool isIntel : {true, false}) {
    const Records& r = isIntel ? intel : motorola;
    auto lines = [](std::vector<const char*> records) {
      std::string text;
      for (const char* record : records) text += std::string(record) + "\r\n";
      return text;
    };
    {
      SCOPED_TRACE(isIntel ? "one file, Intel" : "one file, Motorola");
      test::TempDir dir;
      test::DirAssembly a = test::assembleInDir(dir, kThreeSegments, isIntel ? "" : "+AM");
      EXPECT_EQ(a.errorCount, 0u) << a.console;
      // In the order the code was emitted.
      EXPECT_EQ(readFile(dir.file("PROG.OBJ")), lines({r.code[0], r.ram[0], r.data[0], r.code[1],
                                                       r.ram[1], r.data[1], r.code[2], r.end}));
      EXPECT_EQ(test::srecordProblems(dir.file("PROG.OBJ"), isIntel), "");
      EXPECT_FALSE(test::fileExists(dir.file("CODE.SEG")));
    }
    {
      SCOPED_TRACE(isIntel ? "segment files, Intel" : "segment files, Motorola");
      test::TempDir dir;
      test::DirAssembly a = test::assembleInDir(dir, kThreeSegments, isIntel ? "-O" : "+AM -O");
      EXPECT_EQ(a.errorCount, 0u) << a.console;
      EXPECT_EQ(
          test::listDir(dir.path()),
          (std::vector<std::string>{"CODE.SEG", "DATA.SEG", "PROG.ASM", "PROG.LST", "RAMSEG.SEG"}));
      EXPECT_EQ(readFile(dir.file("CODE.SEG")),
                "\r\n" + lines({r.code[0], r.code[1], r.code[2], r.end}));
      EXPECT_EQ(readFile(dir.file("RAMSEG.SEG")), "\r\n" + lines({r.ram[0], r.ram[1], r.end}));
      EXPECT_EQ(readFile(dir.file("DATA.SEG")), "\r\n" + lines({r.data[0], r.data[1], r.end}));
      for (const char* name : {"CODE.SEG", "RAMSEG.SEG", "DATA.SEG"})
        EXPECT_EQ(test::srecordProblems(dir.file(name), isIntel), "") << name;
    }
  }
}

TEST(ObjectOutput, SegmentFilesNeedASegmentAndTheSwitch) {
  test::TempDir dir;
  test::assembleInDir(dir, " .ORG 100H\n LD A,1\n .CODE\n NOP\n", "-O");
  EXPECT_EQ(test::listDir(dir.path()),
            (std::vector<std::string>{"PROG.ASM", "PROG.LST", "PROG.OBJ"}));
  EXPECT_EQ(readFile(dir.file("PROG.OBJ")), ":020100003E01BE\r\n:0101020000FC\r\n:00000001FF\r\n");
}

}  // namespace
}  // namespace asm180
