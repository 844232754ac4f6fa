// The object files of the real executable: names on this host, the guard that keeps the
// source, and every file read back by srec_info.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "srecord_check.h"
#include "test_support.h"

namespace asm180::test {
namespace {

constexpr const char* kSegments =
    " .SEGMENT RAMSEG,8000H\n"
    " .SEGMENT .DATA,4000H\n"
    "START: LD A,1\n"
    " RAMSEG\n"
    " .DB 1\n"
    " .DATA\n"
    " .DW 2\n"
    " .END START\n";

TEST(ObjectExecutable, SegmentFilesHaveUpperCaseNamesWhateverTheSourceName) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), kSegments);
  RunResult r = runAsm180(dir.path(), {"prog", "-M1", "-O", "+AM"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"CODE.SEG", "DATA.SEG", "RAMSEG.SEG",
                                                           "prog.asm", "prog.lst"}));
  EXPECT_EQ(readFile(dir.file("CODE.SEG")), "\r\nS10500003E01BB\r\nS9030000FC\r\n");
  EXPECT_EQ(readFile(dir.file("RAMSEG.SEG")), "\r\nS1048000017A\r\nS9030000FC\r\n");
  EXPECT_EQ(readFile(dir.file("DATA.SEG")), "\r\nS10540000002B8\r\nS9030000FC\r\n");
  for (const char* name : {"CODE.SEG", "RAMSEG.SEG", "DATA.SEG"})
    EXPECT_EQ(srecordProblems(dir.file(name), false), "") << name;
}

TEST(ObjectExecutable, OneObjectFileWithoutTheSwitch) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), kSegments);
  RunResult r = runAsm180(dir.path(), {"prog", "-M1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"prog.asm", "prog.lst", "prog.obj"}));
  EXPECT_EQ(readFile(dir.file("prog.obj")),
            ":020000003E01BF\r\n:01800000017E\r\n:024000000002BC\r\n:00000001FF\r\n");
  EXPECT_EQ(srecordProblems(dir.file("prog.obj"), true), "");
}

// The listing has the code after FFFFH at 0000H; so must every reader of the object file.
TEST(ObjectExecutable, CodeRunningPastTheTopIsAtZeroInTheObjectFileAsInTheListing) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), " .ORG 0FFFEH\n LD A,1\n LD B,2\n");
  RunResult r = runAsm180(dir.path(), {"--quiet", "prog"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(readFile(dir.file("prog.lst")).find("000003 0000 0602"), std::string::npos);
  EXPECT_EQ(readFile(dir.file("prog.obj")),
            ":02FFFE003E01C2\r\n:020000000602F6\r\n:00000001FF\r\n");
  EXPECT_EQ(srecordProblems(dir.file("prog.obj"), true), "");
}

TEST(ObjectExecutable, ASegmentFileNeverReplacesTheSource) {
  TempDir dir;
  const std::string source = " .SEGMENT RAMSEG,8000H\n RAMSEG\n NOP\n";
  writeFile(dir.file("RAMSEG.SEG"), source);
  RunResult r = runAsm180(dir.path(), {"RAMSEG.SEG", "-M1", "-O"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.err, "asm180: fatal: output file RAMSEG.SEG would overwrite the source\n");
  EXPECT_EQ(readFile(dir.file("RAMSEG.SEG")), source);
}

}  // namespace
}  // namespace asm180::test
