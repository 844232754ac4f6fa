// The assembler phase through the real executable: console, exit status, files left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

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
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("asm180: fatal: ", 0), 0u) << r.err;
  for (const std::string& name : listDir(dir.path()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

std::vector<std::string> temporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : listDir(dir))
    if (name.find(".tmp") != std::string::npos) found.push_back(name);
  return found;
}

TEST(AssemblerExecutable, InterruptRemovesTheTemporaryFiles) {
  TempDir dir;
  std::string source;
  for (int i = 0; i < 1000000; ++i) source += " JP LATER\n";
  writeFile(dir.file("PROG.ASM"), source + "LATER:\n");
  const int pid = startAsm180(dir.path(), {"PROG", "-M1", "-L"});
  // Both files are made within the first few thousand lines; the run takes far longer.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (temporaryFiles(dir.path()).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool seen = temporaryFiles(dir.path()).size() == 2;
  kill(pid, SIGINT);
  const int status = waitAsm180(pid);
  ASSERT_TRUE(seen) << "the run never had both temporary files";
  if (kWindowsHost) {
    // Wine makes SIGINT a Ctrl-C event; the program ends as Windows ends it then, with
    // STATUS_CONTROL_C_EXIT (0xC000013A), of which the exit status keeps the low byte.
    EXPECT_EQ(status, 0x3A);
    // Wine's server closes the files of a process, and so removes them, just after it ends.
    auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!temporaryFiles(dir.path()).empty() && std::chrono::steady_clock::now() < closed)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } else {
    EXPECT_EQ(status, 128 + SIGINT);
  }
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

}  // namespace
}  // namespace asm180::test
