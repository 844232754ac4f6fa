// The executable in a build: include directories, macros defined by the build, the object
// file's name and the dependency file that make reads back. Each case runs in a fresh
// directory and checks the files the run leaves, its exit status and its messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;  // path -> content

// Writes the files, making their directories.
void plant(const TempDir& dir, const Files& files) {
  for (const auto& [name, text] : files) {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    writeFile(dir.file(name), text);
  }
}

// Every file under dir by its relative path, with its content.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (auto& entry : fs::recursive_directory_iterator(dir))
    entries[fs::relative(entry.path(), dir).string()] =
        entry.is_directory() ? "dir" : readFile(entry.path().string());
  return entries;
}

// A name as the host under test joins directories: with its own separator.
std::string hostPath(std::string name) {
  if (kWindowsHost)
    for (char& c : name)
      if (c == '/') c = '\\';
  return name;
}

std::vector<std::string> with(std::vector<std::string> args, const std::string& more) {
  args.push_back(more);
  return args;
}

// The macro output of a run with -A: what the includes and defines made of the source.
TEST(IncludeDirectories, AreSearchedAfterTheNameAsWrittenAndTheIncludingFilesDirectory) {
  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> args;
    std::string mac;
    int status = 0;
  } cases[] = {
      {"the name as written wins over every directory",
       {{"prog.asm", "include(a.inc)dnl\n"}, {"a.inc", "cwd\n"}, {"d1/a.inc", "d1\n"}},
       {"--include-dir=d1"},
       "cwd\n"},
      {"the first directory in the order given that has the name",
       {{"prog.asm", "include(a.inc)dnl\n"},
        {"d1/other.inc", "x\n"},
        {"d2/a.inc", "d2\n"},
        {"d3/a.inc", "d3\n"}},
       {"--include-dir=d1", "--include-dir=d2", "--include-dir", "d3/"},
       "d2\n"},
      {"the directory of the including file comes before the directories",
       {{"prog.asm", "include(sub/b.inc)dnl\n"},
        {"sub/b.inc", "include(c.inc)dnl\n"},
        {"sub/c.inc", "sub\n"},
        {"d1/c.inc", "d1\n"}},
       {"--include-dir=d1"},
       "sub\n"},
      {"an include from an include found in a directory, beside it and in another directory",
       {{"prog.asm", "include(b.inc)dnl\n"},
        {"d1/b.inc", "include(c.inc)include(e.inc)dnl\n"},
        {"d1/c.inc", "c in d1\n"},
        {"d2/e.inc", "e in d2\n"}},
       {"--include-dir=d1", "--include-dir=d2"},
       "c in d1\ne in d2\n"},
      {"a name in another case, as the name of a source is found",
       {{"prog.asm", "include(a.inc)dnl\n"}, {"d1/A.INC", "upper\n"}},
       {"--include-dir=d1"},
       "upper\n"},
      {"a source in a directory: its includes are looked for beside it",
       {{"src/prog.asm", "include(a.inc)dnl\n"}, {"src/a.inc", "beside\n"}},
       {"--include-dir=src", "src/prog"},
       "beside\n"},
      {"sinclude of a name found nowhere says nothing",
       {{"prog.asm", "sinclude(none.inc)dnl\nnop\n"}, {"d1/a.inc", "x\n"}},
       {"--include-dir=d1"},
       "nop\n"},
      {"without --include-dir a name is looked for as written only",
       {{"prog.asm", "include(a.inc)\n"}, {"d1/a.inc", "d1\n"}},
       {},
       // The preprocessor's note, and the line end after the call.
       "\r\n^source file not found\n",
       1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    plant(dir, c.files);
    std::vector<std::string> args = with(c.args, "-A");
    if (c.files.front().first == "prog.asm") args.push_back("prog");
    RunResult r = runAsm180(dir.path(), with(args, "--quiet"));
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("prog.mac")), c.mac + "\x1a") << c.what;
  }
}

// The name under which an include was found is the one the messages, the gnu diagnostics and
// the dependency file give.
TEST(IncludeDirectories, NameTheFileAsFoundInEveryReport) {
  TempDir dir;
  plant(dir, {{"prog.asm", " include(defs.inc)\n nop\n"},
              {"lib/defs.inc", " include(more.inc)\n"},
              {"lib/more.inc", " ORG 0\n"}});
  RunResult classic = runAsm180(dir.path(), {"--include-dir=lib", "--depfile=prog.d", "prog"});
  EXPECT_EQ(classic.status, 1) << classic.out << classic.err;
  EXPECT_NE(classic.out.find(hostPath("Active source file -> lib/defs.inc\n")), std::string::npos)
      << classic.out;
  EXPECT_EQ(readFile(dir.file("prog.d")),
            hostPath("prog.obj: prog.asm lib/defs.inc lib/more.inc\n"));
  RunResult gnu =
      runAsm180(dir.path(), {"--quiet", "--diagnostics=gnu", "--include-dir=lib", "prog"});
  EXPECT_EQ(gnu.err, hostPath("In file included from lib/defs.inc:1,\n"
                              "                 from prog.asm:1:\n"
                              "lib/more.inc:1:4: error: undefined opcode\n"
                              "lib/more.inc:1:4: note: did you mean '.ORG'?\n"));
}

TEST(CommandLineDefines, StandBeforeTheFirstLineWithTheirTextByteForByte) {
  struct Case {
    const char* what;
    std::vector<std::string> defines;
    std::string source, mac;
  } cases[] = {
      {"a text that holds commas", {"--define=LIST=1,2,3"}, " .DB LIST\n", " .DB 1,2,3\n"},
      {"quotes in the text lose one level when the expansion is read again",
       {"--define=Q=`a,b'"},
       "Q\n",
       "a,b\n"},
      {"the macro prefix in the text names the arguments of each call",
       {"--define=P=<$1|$2|$#>"},
       "P(x,y)\n",
       "<x|y|2>\n"},
      {"a text is read again when the macro is expanded",
       {"--define=A=B", "--define=B=5"},
       "A\n",
       "5\n"},
      {"a line end in the text", {"--define=TWO=nop\nnop"}, "TWO\n", "nop\nnop\n"},
      {"the last of two defines of one name wins", {"--define=X=1", "--define=X=2"}, "X\n", "2\n"},
      {"no text: an empty body", {"--define=E"}, "[E]\n", "[]\n"},
      {"names fold to lower case", {"--define=baud=9600"}, "BAUD Baud\n", "9600 9600\n"},
      {"ifdef sees it", {"--define=CFG"}, "ifdef(`CFG',yes,no)\n", "yes\n"},
      {"the source can define it again", {"--define=X=1"}, "X define(`X',2)X\n", "1 2\n"},
      {"a name of 40 characters, as the source spells it",
       {"--define=" + std::string(40, 'n') + "=long"},
       std::string(40, 'n') + "\n",
       "long\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), c.source);
    RunResult r = runAsm180(dir.path(), with(with(with(c.defines, "--quiet"), "-A"), "prog"));
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("prog.mac")), c.mac + "\x1a") << c.what;
  }
}

TEST(CommandLineDefines, AreAtTheCommandLineInTheNotesOfTheirExpansions) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), " nop\n LOADA\n");
  RunResult r =
      runAsm180(dir.path(), {"--quiet", "--diagnostics=gnu", "--define=LOADA=ld a,300", "prog"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "prog.asm:2:2: error: expression must be in range -128 to 255\n"
            "<command line>: note: in expansion of macro 'LOADA'\n");
}

// The object file of " nop" at 0, in Intel HEX.
const std::string kNopObject = ":0100000000FF\r\n:00000001FF\r\n";

TEST(OutputOption, NamesTheObjectFileWithItsDirectory) {
  TempDir dir;
  plant(dir, {{"prog.asm", " nop\n"}, {"out/.keep", ""}, {"obj/.keep", ""}});
  RunResult r = runAsm180(dir.path(), {"--quiet", "--output=out/prog.hex", "+Vobj:", "prog"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("out/prog.hex")), kNopObject);
  EXPECT_FALSE(fileExists(dir.file("prog.obj")));
  EXPECT_FALSE(fileExists(dir.file("obj/prog.obj")));
  EXPECT_TRUE(fileExists(dir.file("prog.lst")));  // the listing keeps its own name
  // S-records under the same name; an earlier file of that name is replaced whole.
  r = runAsm180(dir.path(), {"--quiet", "--output", "out/prog.hex", "+AM", "prog"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("out/prog.hex")), "S104000000FB\r\nS9030000FC\r\n");
}

TEST(DependencyFile, NamesTheObjectFilesAndEveryFileOpened) {
  const Files includes = {
      {"prog.asm", " include(b.inc)\n include(a.inc)\n include(b.inc)\n sinclude(none.inc)\n"},
      {"a.inc", " nop\n"},
      {"b.inc", " nop\n"}};
  const std::string segments = " .SEGMENT DATA,8000H\n .DB 1\n .CODE\n nop\n include(a.inc)\n";
  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> args;
    std::string depfile;
  } cases[] = {
      {"each file once, in the order first opened; a sinclude that opened nothing is none",
       includes,
       {"prog"},
       "prog.obj: prog.asm b.inc a.inc\n"},
      {"names with a blank, # and $",
       {{"my prog.asm", " include(inc dir/a#$.inc)\n"}, {"inc dir/a#$.inc", " nop\n"}},
       {"my prog.asm"},
       "my\\ prog.obj: my\\ prog.asm inc\\ dir/a\\#$$.inc\n"},
      {"--output names the target",
       includes,
       {"--output=p.hex", "prog"},
       "p.hex: prog.asm b.inc a.inc\n"},
      {"every segment file with -O, in the order the segments were made",
       {{"prog.asm", segments}, {"a.inc", " nop\n"}},
       {"-O", "prog"},
       "CODE.SEG DATA.SEG: prog.asm a.inc\n"},
      {"one object file with -O and no segments",
       {{"prog.asm", " nop\n"}},
       {"-O", "prog"},
       "prog.obj: prog.asm\n"},
      {"--dep-target replaces the targets",
       {{"prog.asm", segments}, {"a.inc", " nop\n"}},
       {"-O", "--dep-target=rom.bin", "--dep-target", "rom image.bin", "prog"},
       "rom.bin rom\\ image.bin: prog.asm a.inc\n"},
      {"--dep-phony: an empty rule for each file but the source",
       includes,
       {"--dep-phony", "prog"},
       "prog.obj: prog.asm b.inc a.inc\n\nb.inc:\n\na.inc:\n"},
      {"the macro phase off: the source alone",
       {{"prog.asm", " nop\n"}},
       {"-M1", "--dep-phony", "prog"},
       "prog.obj: prog.asm\n"},
      {"the object file in the V directory",
       {{"prog.asm", " nop\n"}, {"obj/.keep", ""}},
       {"+Vobj:", "prog"},
       hostPath("obj/prog.obj: prog.asm\n")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    plant(dir, c.files);
    RunResult r = runAsm180(dir.path(), with(with(c.args, "--quiet"), "--depfile=deps/prog.d"));
    // The dependency file's directory must exist, as every output's does.
    EXPECT_EQ(r.status, 2) << c.what;
    fs::create_directory(dir.file("deps"));
    r = runAsm180(dir.path(), with(with(c.args, "--quiet"), "--depfile=deps/prog.d"));
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("deps/prog.d")), c.depfile) << c.what;
  }
}

// Segment files take their names from the source: one that is the dependency file stops the
// run before either replaces the file of that name.
TEST(DependencyFile, MayNotBeASegmentFile) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), " .SEGMENT DATA,8000H\n .DB 1\n");
  writeFile(dir.file("DATA.SEG"), "old segment\n");
  const auto before = snapshot(dir.path());
  RunResult r = runAsm180(dir.path(), {"--quiet", "-O", "-L", "--depfile=DATA.SEG", "prog"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "asm180: fatal: output file DATA.SEG is also another output of the run\n");
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Without an object file there is no dependency file, and one from before stays as it was:
// make then builds the object again, from the rule it had.
TEST(DependencyFile, IsWrittenOnlyWithTheObjectFile) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> args;
    int status;
    bool written;
  } cases[] = {
      {"assembly off", " nop\n", {"-A"}, 0, false},
      {"macroexit", " nop\nmacroexit\n", {}, 1, false},
      {"a fatal error: include files without end", "include(prog.asm)\n", {}, 2, false},
      {"diagnostics do not stop the object file, nor the rule", " ld a,300\n", {}, 1, true},
      {"the listing off", " nop\n", {"-L"}, 0, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), c.source);
    writeFile(dir.file("prog.d"), "old rule\n");
    RunResult r = runAsm180(dir.path(), with(with(c.args, "--depfile=prog.d"), "prog"));
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(readFile(dir.file("prog.d")), c.written ? "prog.obj: prog.asm\n" : "old rule\n")
        << c.what;
    for (const std::string& name : listDir(dir.path()))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.what << ": " << name;
  }
}

// A name make cannot read (a line end in it) is reported after the summary: the object file
// is written, the rule is not, and the exit status says so.
TEST(DependencyFile, WithANameMakeCannotReadIsNotWritten) {
  ASM180_POSIX_HOST_ONLY("a file name with a line end");
  TempDir dir;
  plant(dir, {{"prog.asm", " include(`a\nb.inc')\n"}, {"a\nb.inc", " nop\n"}});
  writeFile(dir.file("prog.d"), "old rule\n");
  RunResult r = runAsm180(dir.path(), {"--quiet", "--depfile=prog.d", "prog"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err,
            "asm180: error: prog.d is not written: make cannot read the name 'a\nb.inc', which "
            "holds a line end\n");
  EXPECT_EQ(readFile(dir.file("prog.d")), "old rule\n");
  EXPECT_EQ(readFile(dir.file("prog.obj")), ":0100000000FF\r\n:00000001FF\r\n");
}

// Options that cannot stand, and outputs that would replace what the run reads: a clear
// message, exit status 2, and every file as it was.
TEST(BuildOptions, BadInputStopsTheRunAndLeavesEveryFileAsItWas) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--include-dir=missing"},
       "asm180: --include-dir: 'missing': no such directory\nTry 'asm180 --help'.\n"},
      {{"--include-dir=out", "--include-dir=defs.inc"},
       "asm180: --include-dir: 'defs.inc' is not a directory\nTry 'asm180 --help'.\n"},
      {{"--define==x"},
       "asm180: --define: invalid value '=x'; expected NAME or NAME=TEXT, NAME a macro name (a "
       "letter or _, then letters, digits, _ or .)\nTry 'asm180 --help'.\n"},
      {{"--define=sinclude=x"},
       "asm180: --define: invalid value 'sinclude=x'; 'sinclude' is a built-in macro\n"
       "Try 'asm180 --help'.\n"},
      {{"--define=X", "-M1"},
       "asm180: --define: does nothing with the macro phase off (-M)\nTry 'asm180 --help'.\n"},
      {{"--output=out"}, "asm180: --output: 'out' is a directory\nTry 'asm180 --help'.\n"},
      {{"--output=prog.asm"},
       "asm180: --output: 'prog.asm' is the source file\nTry 'asm180 --help'.\n"},
      {{"--output=out/../prog.asm"},
       "asm180: --output: 'out/../prog.asm' is the source file\nTry 'asm180 --help'.\n"},
      {{"--output=p.hex", "-O"},
       "asm180: --output: names one object file, and -O asks for one per segment\n"
       "Try 'asm180 --help'.\n"},
      {{"--output=prog.lst"},
       "asm180: --output: 'prog.lst' is also the listing\nTry 'asm180 --help'.\n"},
      {{"--output=prog.sym", "+D"},
       "asm180: --output: 'prog.sym' is also the symbol file\nTry 'asm180 --help'.\n"},
      {{"--output=defs.inc"},
       "asm180: fatal: output file defs.inc would overwrite the included file defs.inc\n"},
      {{"--depfile=defs.inc"},
       "asm180: fatal: output file defs.inc would overwrite the included file defs.inc\n"},
      {{"--depfile=prog.asm"},
       "asm180: --depfile: 'prog.asm' is the source file\nTry 'asm180 --help'.\n"},
      {{"--depfile=out"}, "asm180: --depfile: 'out' is a directory\nTry 'asm180 --help'.\n"},
      {{"--depfile=prog.obj"},
       "asm180: --depfile: 'prog.obj' is also the object file\nTry 'asm180 --help'.\n"},
      {{"--depfile=p.hex", "--output=p.hex"},
       "asm180: --depfile: 'p.hex' is also the object file\nTry 'asm180 --help'.\n"},
      {{"--depfile=nowhere/prog.d"}, "asm180: fatal: nowhere/prog.d: No such file or directory\n"},
      {{"--dep-target=prog.hex"}, "asm180: --dep-target: needs --depfile\nTry 'asm180 --help'.\n"},
      {{"--dep-phony"}, "asm180: --dep-phony: needs --depfile\nTry 'asm180 --help'.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    plant(dir, {{"prog.asm", " include(defs.inc)\n"},
                {"defs.inc", " nop\n"},
                {"prog.obj", "old object\n"},
                {"prog.lst", "old listing\n"},
                {"out/keep", "kept\n"}});
    const auto before = snapshot(dir.path());
    RunResult r = runAsm180(dir.path(), with(with(c.args, "--quiet"), "prog"));
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(snapshot(dir.path()), before) << testing::PrintToString(c.args);
  }
}

// A switch line of the source that asks for segment files, while the build names one object
// file, stops the run before any output replaces a file; without segments there is one
// object file anyway.
TEST(OutputOption, CannotStandWithSegmentFilesThatTheSourceAsksFor) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), " .COMMAND -O\n .SEGMENT DATA,8000H\n .DB 1\n");
  writeFile(dir.file("p.hex"), "old object\n");
  writeFile(dir.file("prog.lst"), "old listing\n");
  const auto before = snapshot(dir.path());
  RunResult r = runAsm180(dir.path(), {"--quiet", "--output=p.hex", "--depfile=p.d", "prog"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "asm180: fatal: .COMMAND -O asks for one file per segment, but --output names one "
            "object file, p.hex\n");
  EXPECT_EQ(snapshot(dir.path()), before);

  writeFile(dir.file("prog.asm"), " .COMMAND -O\n nop\n");
  r = runAsm180(dir.path(), {"--quiet", "--output=p.hex", "prog"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("p.hex")), kNopObject);
}

}  // namespace
}  // namespace asm180::test
