// The executable itself: what it prints and how it ends before the phases, or with both
// phases switched off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace asm180 {
namespace {

using test::runAsm180;
using test::TempDir;

const std::string kTitle = "Orvane(tm) 180z assembler. V2.4.09";
const std::string kUsage =
    "Usage [+-A +-Hdd +-L +-Md +-O +-Pdev: +-S +-Tdev: +-Vdev: +-Wdd filename]";
const std::string kPrompt = kUsage + "\nsource file name [.ASM assumed]: ";

// The output after the six banner lines, which must open it.
std::string afterBanner(const std::string& out) {
  EXPECT_EQ(out.rfind("\n" + kTitle + "\n", 0), 0u) << out;
  size_t end = 0;
  for (int k = 0; k < 6 && end != std::string::npos; ++k) end = out.find('\n', end) + 1;
  return end == 0 ? out : out.substr(end);
}

TEST(Executable, DialogueAtThePrompt) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
  } cases[] = {
      // The name typed at the prompt; "-A prog" takes the blank as the format letter.
      {{}, "-M1 -A prog\n", 0, kPrompt + "\n"},
      {{"nothere"}, "-M1 -A prog\n", 0, " cannot find file: nothere.asm\n" + kPrompt + "\n"},
      {{"+X", "prog"}, "", 2, "Einvalid switch option\n" + kPrompt + "\nno source file given\n"},
      {{"-M1", "-A", "prog"}, "", 0, ""},
      // A last line without its line end still counts.
      {{}, "-M1 -A prog", 0, kPrompt + "\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::writeFile(dir.file("prog.asm"), " nop\n");
    test::RunResult r = runAsm180(dir.path(), c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_EQ(afterBanner(r.out), c.out) << c.input;
    EXPECT_EQ(r.err, "");
    // Both phases off: nothing is made.
    EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"prog.asm"});
  }
}

TEST(Executable, EndOfInputAtThePromptEndsAtOnce) {
  TempDir dir;
  // Under Wine starting a program can take seconds, and more on a loaded machine: the bound
  // is twice that time and two seconds more. A run that kept waiting for input would hang
  // until the run is stopped, three seconds after the bound.
  std::chrono::steady_clock::duration startUp{};
  if (test::kWindowsHost) {
    auto before = std::chrono::steady_clock::now();
    runAsm180(dir.path(), {"--version"});
    startUp = std::chrono::steady_clock::now() - before;
  }
  const auto bound = std::chrono::seconds(2) + 2 * startUp;
  const auto stopAfter = std::chrono::duration_cast<std::chrono::seconds>(bound).count() + 3;
  auto start = std::chrono::steady_clock::now();
  test::RunResult r = runAsm180(dir.path(), {}, "", {}, static_cast<int>(stopAfter));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.timedOut);
  EXPECT_LT(elapsed, bound);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(afterBanner(r.out), kPrompt + "\nno source file given\n");
}

TEST(Executable, HelpAndVersionAreTheOnlyArgument) {
  TempDir dir;
  test::RunResult version = runAsm180(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, kTitle + "\n");
  test::RunResult help = runAsm180(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(kUsage + "\n", 0), 0u);
  for (const char* item :
       {"+-A", "+-D", "+-H", "+-L", "+-M", "+-O", "+-P", "+-S", "+-T", "+-V", "+-W", "--version"})
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  // With anything beside it, --help is an option that cannot stand there.
  test::RunResult mixed = runAsm180(dir.path(), {"--help", "prog"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.out, "");
  EXPECT_EQ(mixed.err, "asm180: --help: must be the only argument\nTry 'asm180 --help'.\n");
}

TEST(Executable, DefaultBytesFollowTheirMarkerInTheProgram) {
  std::string image = test::readFile(ASM180_EXE);
  EXPECT_NE(image.find(std::string("default:\x01\x01", 10)), std::string::npos);
}

TEST(Executable, AnOutputThatIsTheSourceStopsTheRun) {
  TempDir dir;
  test::writeFile(dir.file("prog.mac"), "keep me\n");
  test::RunResult r = runAsm180(dir.path(), {"-A", "prog.mac"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "asm180: fatal: output file prog.mac would overwrite the source\n");
  EXPECT_EQ(test::readFile(dir.file("prog.mac")), "keep me\n");
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"prog.mac"});
}

// A pipe or a device cannot give the source a second time: it is refused before it is opened,
// so the run never waits for a writer, with the macro phase or without, and writes nothing.
TEST(Executable, ASourceThatIsNotARegularFileIsRefusedAtOnce) {
  ASM180_POSIX_HOST_ONLY("named pipes made with mkfifo and the device /dev/null");
  struct Case {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{"ff.asm"}, "ff.asm"},
      {{"-M1", "ff"}, "ff.asm"},
      {{"/dev/null"}, "/dev/null"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("ff.asm").c_str(), 0644), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--quiet");
    test::RunResult r = runAsm180(dir.path(), args, "", {}, 10);
    EXPECT_FALSE(r.timedOut) << c.name;
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "asm180: fatal: " + c.name +
                         ": the source is not a regular file (a pipe or a device cannot be "
                         "read twice)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"ff.asm"}) << c.name;
  }
}

TEST(Executable, AnIncludedFileThatIsNotARegularFileIsNotOpened) {
  ASM180_POSIX_HOST_ONLY("named pipes made with mkfifo and the device /dev/zero");
  for (const std::string name : {"pipe.inc", "/dev/zero"}) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.inc").c_str(), 0644), 0);
    test::writeFile(dir.file("prog.asm"), "        NOP\ninclude(" + name + ")\n        NOP\n");
    test::RunResult r =
        runAsm180(dir.path(), {"--quiet", "--diagnostics=gnu", "-L", "prog"}, "", {}, 10);
    EXPECT_FALSE(r.timedOut) << name;
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "prog.asm:2:1: error: cannot open include file '" + name + "'")
        << name;
  }
}

TEST(Executable, BadInputGivesAMessageNeverACrash) {
  const std::string longName(300, 'a');
  const std::string longLine(1000, 'b');
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    bool posixOnly = false;  // arguments that are bytes, not characters, as only POSIX has them
  } cases[] = {
      {{longName}, "", " cannot find file: " + longName + ".asm\n"},
      {{"+D", longName + "/" + longName},
       "",
       " cannot find file: " + longName + "/" + longName + ".asm\n"},
      {{"\xe9\xff"},
       "",
       "Eimproper value on command line\nEimproper value on command line\n"
       " cannot find file: .ASM\n",
       true},
      {{""}, "", " cannot find file: .ASM\n"},
      {{"", ""}, "", " cannot find file: .ASM\n"},
      {{"+P" + longName + ":", ";"}, "", " cannot find file: .ASM\n"},
      // A typed line keeps its first 255 characters.
      {{}, longLine + "\n", kPrompt + "\n cannot find file: " + std::string(255, 'b') + ".asm\n"},
      {{},
       std::string("\0\x80\r\n", 4),
       kPrompt + "\nEimproper value on command line\n"
                 "Eimproper value on command line\n"
                 " cannot find file: .ASM\n"},
  };
  for (const Case& c : cases) {
    if (c.posixOnly && test::kWindowsHost) continue;
    TempDir dir;
    test::RunResult r = runAsm180(dir.path(), c.args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(afterBanner(r.out), c.out + kPrompt + "\nno source file given\n");
    EXPECT_EQ(r.err, "");
  }
}

// Every file under dir, with its path relative to dir, sorted.
std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files.push_back(std::filesystem::relative(entry.path(), dir).string());
  std::sort(files.begin(), files.end());
  return files;
}

// With the phases running: the files land where the names say, and the listing heading
// carries the run stamp.
TEST(Executable, ThePhasesWriteWhereTheDerivedNamesSay) {
  struct Case {
    std::string sourceFile;
    std::vector<std::string> args;
    std::vector<std::string> files;
    bool posixOnly = false;  // the search of a case-sensitive host names the outputs
  } cases[] = {
      {"prog.asm",
       {"+Pout:", "+Vobj:", "+Tmac:", "+D", "prog"},
       {"obj/prog.obj", "out/prog.lst", "out/prog.sym", "prog.asm"}},
      {"prog.asm", {"+Tmac:", "-A", "prog"}, {"mac/prog.mac", "prog.asm"}},
      {"PROG.ASM", {"prog"}, {"PROG.ASM", "PROG.LST", "PROG.OBJ"}, true},
      {"src/my-prog.asm",
       {"src/my-prog", "-M1"},
       {"my-prog.lst", "my-prog.obj", "src/my-prog.asm"}},
  };
  for (const Case& c : cases) {
    if (c.posixOnly && test::kWindowsHost) continue;
    TempDir dir;
    for (const char* sub : {"out", "obj", "mac", "src"})
      std::filesystem::create_directory(dir.file(sub));
    test::writeFile(dir.file(c.sourceFile), " .TITLE \"demo\"\n nop\n");
    test::setModificationTime(dir.file(c.sourceFile), 1990, 12, 1, 14, 5, 9);
    test::RunResult r = runAsm180(dir.path(), c.args, "", {"SOURCE_DATE_EPOCH=1700000000"});
    EXPECT_EQ(r.status, 0) << c.args[0] << r.out << r.err;
    EXPECT_EQ(filesUnder(dir.path()), c.files) << c.args[0];
    for (const std::string& f : c.files) {
      if (f.size() < 4 || (f.substr(f.size() - 4) != ".lst" && f.substr(f.size() - 4) != ".LST"))
        continue;
      std::string listing = test::readFile(dir.file(f));
      std::string source = c.sourceFile;
      EXPECT_EQ(listing.substr(0, listing.find('\n') + 1),
                "Title: demo File: " + source +
                    " Created: 12/01/1990 14:05:09 Assembled: 11/14/2023 22:13:20\r\n");
    }
  }
}

}  // namespace
}  // namespace asm180
