// The assembler phase through the real executable: console, exit status, files left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

// Until the driver is in the tree the executable ends at once with this fatal error.
#define SKIP_WITHOUT_DRIVER(result)                                      \
  if ((result).err.find("the driver is not built yet") != std::string::npos) \
  GTEST_SKIP() << "the driver is not in the tree yet"

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(AssemblerExecutable, WarningsCountAsErrorsAndGiveStatus1) {
  TempDir dir;
  writeFile(dir.file("PROG.ASM"),
            "START:  FOO\n"
            "        BAR\n"
            "\n"
            "        .END START\n");
  RunResult r = runAsm180(dir.path(), {"PROG", "-M1"});
  SKIP_WITHOUT_DRIVER(r);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(endsWith(r.out,
                       "start assembly\n"
                       " ***** undefined opcode in line      1,column= 11\n"
                       " ***** undefined opcode in line      2,column= 11\n"
                       "second pass\n"
                       "000004 lines assembled\n"
                       "     2 Errors detected\n"))
      << r.out;
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"PROG.ASM", "PROG.LST", "PROG.OBJ"}));
  EXPECT_EQ(readFile(dir.file("PROG.OBJ")), ":06000000000000000000FA\r\n:00000001FF\r\n");
}

TEST(AssemblerExecutable, CleanProgramGivesStatus0) {
  TempDir dir;
  writeFile(dir.file("PROG.ASM"), "START:\n\n        .END\n");
  RunResult r = runAsm180(dir.path(), {"PROG", "-M1"});
  SKIP_WITHOUT_DRIVER(r);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(endsWith(r.out, "second pass\n000003 lines assembled\n     0 Errors detected\n"))
      << r.out;
}

TEST(AssemblerExecutable, FatalErrorAfterSpillingLeavesNoTemporaryFile) {
  TempDir dir;
  std::string source;
  for (int i = 0; i < 3000; ++i) source += " JP LATER\n";
  writeFile(dir.file("PROG.ASM"), source + "LATER:\n");
  // The object file cannot be created where a directory has its name.
  ASSERT_EQ(mkdir(dir.file("PROG.OBJ").c_str(), 0755), 0);
  RunResult r = runAsm180(dir.path(), {"PROG", "-M1"});
  SKIP_WITHOUT_DRIVER(r);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("asm180: fatal: ", 0), 0u) << r.err;
  for (const std::string& name : listDir(dir.path()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace asm180::test
