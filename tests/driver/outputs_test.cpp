// The executable under faults and in ordinary build set-ups: no wrong result is reported as
// success, and no file of the user's is lost. Each case checks the exit status, the message,
// which files exist afterwards and that every file that existed before is unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

namespace fs = std::filesystem;

// Every entry under dir by its relative path: a file's content, a link's target, or "dir".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink())
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      entries[name] = "dir";
    else
      entries[name] = readFile(entry.path().string());
  }
  return entries;
}

// What differs between two snapshots, one line per entry ("" when nothing does): contents
// are large, so they are named, not shown.
std::string changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& [name, content] : before) {
    auto it = after.find(name);
    if (it == after.end())
      text += "gone: " + name + "\n";
    else if (it->second != content)
      text += "changed: " + name + "\n";
  }
  for (const auto& entry : after)
    if (before.count(entry.first) == 0) text += "new: " + entry.first + "\n";
  return text;
}

// The names of the entries, sorted.
std::vector<std::string> namesIn(const std::map<std::string, std::string>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

bool startsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A program of `lines` lines, each LD A,n (two bytes), behind a macro call on every line.
std::string bigProgram(int lines) {
  std::string text = "define(`load',`LD A,$1')dnl\n";
  for (int k = 0; k < lines; ++k) text += " load(" + std::to_string(k % 200) + ")\n";
  return text;
}

// The object file of bigProgram as Intel HEX, worked out from the records' rules.
std::string bigObject(int lines) {
  std::vector<uint8_t> code;
  for (int k = 0; k < lines; ++k) {
    code.push_back(0x3E);
    code.push_back(static_cast<uint8_t>(k % 200));
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  auto hex = [&](uint8_t b, uint8_t& sum) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
    sum = static_cast<uint8_t>(sum + b);
  };
  for (size_t at = 0; at < code.size(); at += 16) {
    uint8_t sum = 0;
    size_t n = std::min<size_t>(16, code.size() - at);
    text += ':';
    hex(static_cast<uint8_t>(n), sum);
    hex(static_cast<uint8_t>(at >> 8), sum);
    hex(static_cast<uint8_t>(at), sum);
    hex(0, sum);
    for (size_t i = 0; i < n; ++i) hex(code[at + i], sum);
    uint8_t ignored = 0;
    hex(static_cast<uint8_t>(-sum), ignored);
    text += "\r\n";
  }
  return text + ":00000001FF\r\n";
}

// A full disk: beyond a file-size limit every write fails. The macro output that the
// assembler would read is cut: the run stops, and the files of an earlier run stay as they
// were. With room for the macro output and the object file but not for the listing, the
// object is written, the old listing stays and the exit status reports the loss.
TEST(WholeOutputs, AFullDiskNeverGivesAResultCutShort) {
  ASM180_POSIX_HOST_ONLY("a file-size limit (RLIMIT_FSIZE) stands in for the full disk");
  const int lines = 30000;
  TempDir dir;
  writeFile(dir.file("big.asm"), bigProgram(lines));
  writeFile(dir.file("big.obj"), "good object\n");
  writeFile(dir.file("big.lst"), "good listing\n");
  auto before = snapshot(dir.path());

  RunResult cut = runAsm180(dir.path(), {"big"}, "", {}, 60, RunSetup{64 * 1024});
  EXPECT_EQ(cut.status, 2) << cut.out;
  EXPECT_TRUE(startsWith(cut.err, "asm180: fatal: big.mac.")) << cut.err;
  EXPECT_TRUE(endsWith(cut.err, ".tmp: File too large\n")) << cut.err;
  EXPECT_EQ(cut.out.find("start assembly"), std::string::npos);
  EXPECT_EQ(changes(before, snapshot(dir.path())), "");

  RunResult noListing = runAsm180(dir.path(), {"big"}, "", {}, 60, RunSetup{500 * 1024});
  EXPECT_EQ(noListing.status, 1) << noListing.out << noListing.err;
  EXPECT_EQ(noListing.err, "");
  EXPECT_NE(noListing.out.find("disk full cannot finish listing\n"), std::string::npos);
  EXPECT_NE(noListing.out.find("030000 lines assembled\n     0 Errors detected\n"),
            std::string::npos);
  auto after = snapshot(dir.path());
  EXPECT_EQ(namesIn(after), namesIn(before));
  EXPECT_EQ(after["big.lst"], "good listing\n");
  EXPECT_TRUE(after["big.obj"] == bigObject(lines));
}

// Without all of the pass file or the expression file, pass 2 would assemble another program:
// a full disk under either stops the run, names the file and the reason, and leaves every
// file as it was, with or without the listing.
TEST(WholeOutputs, AFullDiskUnderAFileOfThePassesStopsTheRun) {
  ASM180_POSIX_HOST_ONLY("a file-size limit (RLIMIT_FSIZE) stands in for the full disk");
  std::string records, expressions;
  for (int k = 0; k < 30000; ++k) {
    records += " LD A," + std::to_string(k % 200) + "\n";
    expressions += " JP LATER\n";
  }
  expressions += "LATER: NOP\n";
  struct Case {
    const std::string& source;
    const char* temporary;
  } cases[] = {{records, "z0z0z0z0."}, {expressions, "z1z1z1z1."}};
  for (const Case& c : cases) {
    for (const char* listing : {"-L", "+L"}) {
      TempDir dir;
      writeFile(dir.file("big.asm"), c.source);
      writeFile(dir.file("big.obj"), "good object\n");
      writeFile(dir.file("big.lst"), "good listing\n");
      auto before = snapshot(dir.path());
      RunResult r = runAsm180(dir.path(), {"--quiet", "-M1", listing, "big"}, "", {}, 60,
                              RunSetup{40 * 1024});
      EXPECT_EQ(r.status, 2) << c.temporary << listing << r.out;
      EXPECT_TRUE(startsWith(r.err, std::string("asm180: fatal: ") + c.temporary)) << r.err;
      EXPECT_TRUE(endsWith(r.err, ".tmp: File too large\n")) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(changes(before, snapshot(dir.path())), "") << c.temporary << listing;
    }
  }
}

// A device that refuses every write, through a symbolic link: the kept macro output stops the
// run at once; as the assembler's input the macro output never goes there (the old run read
// NUL bytes from it for ever); the object file stops the run before any output is replaced.
TEST(WholeOutputs, ADeviceThatRefusesWritesStopsTheRun) {
  struct Case {
    const char* link;
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {"prog.mac", {"-A", "prog"}, 2, "asm180: fatal: prog.mac: No space left on device\n"},
      {"prog.mac", {"prog"}, 0, ""},
      {"prog.obj", {"prog"}, 2, "asm180: fatal: prog.obj: No space left on device\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), " LD A,1\n");
    writeFile(dir.file("prog.lst"), "good listing\n");
    ASSERT_EQ(symlink("/dev/full", dir.file(c.link).c_str()), 0);
    auto before = snapshot(dir.path());
    RunResult r = runAsm180(dir.path(), c.args, "", {}, 20);
    EXPECT_FALSE(r.timedOut) << c.link;
    EXPECT_EQ(r.status, c.status) << c.link << r.out;
    EXPECT_EQ(r.err, c.err) << c.link;
    auto after = snapshot(dir.path());
    if (c.status == 0) {
      // The link is left alone, and the run's own outputs are written.
      EXPECT_EQ(after["prog.obj"], ":020000003E01BF\r\n:00000001FF\r\n");
      EXPECT_NE(after["prog.lst"], before["prog.lst"]);
      for (const char* made : {"prog.obj", "prog.lst"}) after.erase(made), before.erase(made);
    }
    EXPECT_EQ(changes(before, after), "") << c.link;
  }
}

// A path of more than 80 characters, as every absolute path of a CI work tree is, for the
// source, an include and the outputs.
TEST(WholeOutputs, NamesOfAnyLength) {
  TempDir dir;
  std::string deep = dir.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  fs::create_directories(deep + "/out");
  writeFile(deep + "/defs.inc", "VALUE: HALT\n");
  writeFile(deep + "/prog.asm", " LD A,VALUE\ninclude(" + deep + "/defs.inc)dnl\n");
  writeFile(deep + "/prog.obj", "good object\n");
  RunResult r = runAsm180(deep, {deep + "/prog.asm", "+Pout:", "+D"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("000002 lines assembled\n"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(deep + "/prog.obj"), ":030000003E027647\r\n:00000001FF\r\n");
  EXPECT_EQ(readFile(deep + "/out/prog.sym"), "0002 VALUE   \r\n");
  EXPECT_EQ(listDir(deep), (std::vector<std::string>{"defs.inc", "out", "prog.asm", "prog.obj"}));
}

// No output replaces a file the run reads: the clash is found before any output is created,
// so every file stays as it was and no output of the run appears. The macro output that the
// assembler reads is a temporary file, so a source may include a file of its name.
TEST(WholeOutputs, NoOutputReplacesAFileTheRunReads) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // content, or "-> target"
    std::vector<std::string> args;
    int status;
    std::string err;
    std::vector<std::string> made;  // files the run adds
  } cases[] = {
      {"an include of NAME.mac while assembling",
       {{"x.asm", "include(x.mac)\n HALT\n"}, {"x.mac", " NOP\n"}},
       {"x"},
       0,
       "",
       {"x.lst", "x.obj"}},
      {"an include of the kept macro output",
       {{"x.asm", "include(x.mac)\n HALT\n"}, {"x.mac", " NOP\n"}},
       {"-A", "x"},
       2,
       "asm180: fatal: output file x.mac would overwrite the included file x.mac\n",
       {}},
      {"an include of the listing",
       {{"y.asm", "include(y.lst)\n HALT\n"}, {"y.lst", " NOP\n"}, {"y.obj", "good object\n"}},
       {"y"},
       2,
       "asm180: fatal: output file y.lst would overwrite the included file y.lst\n",
       {}},
      {"an include of the symbol file, through a link",
       {{"z.asm", "include(defs)\n HALT\n"}, {"z.sym", " NOP\n"}, {"defs", "-> z.sym"}},
       {"+D", "z"},
       2,
       "asm180: fatal: output file z.sym would overwrite the included file defs\n",
       {}},
      {"an include of the object file",
       {{"w.asm", "include(w.obj)\n HALT\n"}, {"w.obj", " NOP\n"}},
       {"w"},
       2,
       "asm180: fatal: output file w.obj would overwrite the included file w.obj\n",
       {}},
      {"a listing that is a link to the source",
       {{"r.asm", " NOP\n"}, {"r.lst", "-> r.asm"}, {"r.obj", "good object\n"}},
       {"r"},
       2,
       "asm180: fatal: output file r.lst would overwrite the source\n",
       {}},
      {"a segment file that is the source",
       {{"TABLES.SEG", " .SEGMENT TABLES,100H\n NOP\n TABLES\n .DB 1\n .CODE\n NOP\n"},
        {"CODE.SEG", "good code\n"}},
       {"-O", "TABLES.SEG"},
       2,
       "asm180: fatal: output file TABLES.SEG would overwrite the source\n",
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, content] : c.files) {
      if (startsWith(content, "-> "))
        ASSERT_EQ(symlink(content.substr(3).c_str(), dir.file(name).c_str()), 0);
      else
        writeFile(dir.file(name), content);
    }
    auto before = snapshot(dir.path());
    RunResult r = runAsm180(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.what << r.out;
    EXPECT_EQ(r.err, c.err) << c.what;
    auto after = snapshot(dir.path());
    for (const std::string& name : c.made) {
      EXPECT_EQ(after.count(name), 1u) << c.what << ": " << name;
      after.erase(name);
    }
    EXPECT_EQ(changes(before, after), "") << c.what;
  }
}

// Segment files and their images take their names from the source, after the options are
// judged: each is checked against every other output of the run as it is started, also under
// another spelling or through a link, so the run stops before any byte is written and every
// file stays as it was.
TEST(WholeOutputs, NoTwoOutputsOfARunAreOneFile) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool posixOnly = false;  // a link to a file that does not exist yet
  } cases[] = {
      {{"--bin", "--depfile=DATA.BIN"}, "output file DATA.BIN is also another output of the run"},
      {{"--depfile=CODE.SEG"}, "output file CODE.SEG is also another output of the run"},
      {{"--sld=CODE.SEG"}, "output file CODE.SEG is also another output of the run"},
      {{"--xref=DATA.SEG"}, "output file DATA.SEG is also another output of the run"},
      {{"--bin", "--sld=CODE.BIN"}, "output file CODE.BIN is also another output of the run"},
      {{"--bin", "--xref=CODE.BIN"}, "output file CODE.BIN is also another output of the run"},
      {{"--sld=sub/../DATA.SEG"}, "output file DATA.SEG is also the output file sub/../DATA.SEG"},
      {{"--sld=cs.sld"}, "output file CODE.SEG is also the output file cs.sld"},
      {{"--xref=tab.xrf"}, "output file TABLES.SEG is also the output file tab.xrf", true},
  };
  for (const Case& c : cases) {
    if (c.posixOnly && kWindowsHost) continue;
    TempDir dir;
    writeFile(dir.file("prog.asm"),
              " NOP\n .SEGMENT DATA,8000H\n .DB 1\n .SEGMENT TABLES,9000H\n .DB 2\n .CODE\n HALT\n");
    for (const char* old : {"CODE.SEG", "DATA.SEG", "CODE.BIN", "DATA.BIN", "prog.lst"})
      writeFile(dir.file(old), std::string("old ") + old + "\n");
    fs::create_directory(dir.file("sub"));
    ASSERT_EQ(symlink("CODE.SEG", dir.file("cs.sld").c_str()), 0);
    ASSERT_EQ(symlink("TABLES.SEG", dir.file("tab.xrf").c_str()), 0);
    auto before = snapshot(dir.path());
    std::vector<std::string> args{"--quiet", "-O"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("prog");
    RunResult r = runAsm180(dir.path(), args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, "asm180: fatal: " + c.err + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(changes(before, snapshot(dir.path())), "") << c.err;
  }
}

// An interrupted run: whichever signal ends it, and whether the macro phase or pass 2 is
// under way, the temporary files go and the outputs of the run before stay as they were.
TEST(WholeOutputs, ASignalLeavesNoTemporaryFileAndNoOutputCutShort) {
  ASM180_POSIX_HOST_ONLY("POSIX signals; Windows has console events, tested on their own");
  const int lines = 150000;
  TempDir dir;
  writeFile(dir.file("big.asm"), bigProgram(lines));
  writeFile(dir.file("big.obj"), "good object\n");
  writeFile(dir.file("big.lst"), "good listing\n");
  auto before = snapshot(dir.path());
  struct Case {
    int signalNumber;
    const char* whileExists;  // the start of the temporary file's name to wait for
  } cases[] = {
      {SIGINT, "big.mac."},  {SIGTERM, "big.obj."}, {SIGHUP, "big.lst."},  {SIGQUIT, "big.mac."},
      {SIGALRM, "big.obj."}, {SIGUSR1, "big.mac."}, {SIGUSR2, "big.lst."}, {SIGPIPE, "big.obj."},
  };
  for (const Case& c : cases) {
    int pid = startAsm180(dir.path(), {"big"});
    bool seen = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : listDir(dir.path()))
        if (startsWith(name, c.whileExists) && endsWith(name, ".tmp")) seen = true;
    }
    kill(pid, c.signalNumber);
    int status = waitAsm180(pid);
    EXPECT_TRUE(seen) << c.whileExists;
    EXPECT_EQ(status, 128 + c.signalNumber) << c.signalNumber;
    EXPECT_EQ(changes(before, snapshot(dir.path())), "") << c.signalNumber << " while " << c.whileExists;
  }
}

// The outputs of a run take their names in one step: an interrupt that comes right after the
// first has its name (a library loaded into the program sends it then) waits until every
// other has its name too, so that each output is the one a whole run makes.
TEST(WholeOutputs, AnInterruptWhileTheOutputsTakeTheirNamesLeavesEveryOneNew) {
  ASM180_POSIX_HOST_ONLY("a library loaded with LD_PRELOAD sends the signal");
#ifndef ASM180_SIGNAL_AFTER_RENAME
  GTEST_SKIP() << "built without the library that sends the signal";
#else
  const std::vector<std::string> args{"--quiet", "+D",     "--bin",           "--sld",
                                      "--xref",  "--depfile=prog.d", "prog"};
  const std::vector<std::string> env{"SOURCE_DATE_EPOCH=1700000000"};
  const std::string source = "START: LD A,VALUE\n JP START\n .EQU VALUE,5\n .END START\n";
  TempDir reference;
  writeFile(reference.file("prog.asm"), source);
  ASSERT_EQ(runAsm180(reference.path(), args, "", env).status, 0);
  const auto whole = snapshot(reference.path());
  ASSERT_EQ(whole.size(), 8u) << "the source and seven outputs";
  TempDir dir;
  writeFile(dir.file("prog.asm"), source);
  for (const auto& entry : whole)
    if (entry.first != "prog.asm") writeFile(dir.file(entry.first), "old " + entry.first + "\n");
  RunResult r = runAsm180(dir.path(), args, "",
                          {env[0], std::string("LD_PRELOAD=") + ASM180_SIGNAL_AFTER_RENAME,
                           "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(changes(whole, snapshot(dir.path())), "");
#endif
}

// A fatal error in the macro phase, with the macro output kept or read by the assembler.
TEST(WholeOutputs, AFatalErrorOfTheMacroPhaseLeavesNothingBehind) {
  for (bool kept : {true, false}) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), "\tnop\ndefine(a,`a ')a\n");
    writeFile(dir.file("prog.mac"), "good macro output\n");
    writeFile(dir.file("prog.obj"), "good object\n");
    auto before = snapshot(dir.path());
    RunResult r = runAsm180(dir.path(), kept ? std::vector<std::string>{"-A", "prog"}
                                             : std::vector<std::string>{"prog"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(startsWith(r.err, "asm180: fatal: macro expansion nested more than 250000"))
        << r.err;
    EXPECT_EQ(changes(before, snapshot(dir.path())), "") << kept;
  }
}

// Two builds from one source in one directory, as make -j runs them (Intel HEX and
// S-records): each reads a macro output of its own, and each output is one whole run's.
TEST(WholeOutputs, RunsAtOnceInOneDirectoryDoNotMeet) {
  const int lines = 20000;
  TempDir dir;
  writeFile(dir.file("big.asm"), bigProgram(lines));
  fs::create_directory(dir.file("hex"));
  fs::create_directory(dir.file("srec"));
  RunResult reference = runAsm180(dir.path(), {"+AM", "+Vsrec:", "big"});
  ASSERT_EQ(reference.status, 0);
  const std::string srec = readFile(dir.file("srec/big.obj"));
  const std::string listing = readFile(dir.file("big.lst"));
  std::mt19937 random(14);
  std::vector<int> pids;
  for (int k = 0; k < 12; ++k) {
    pids.push_back(
        startAsm180(dir.path(), k % 2 == 0 ? std::vector<std::string>{"+AI", "+Vhex:", "big"}
                                           : std::vector<std::string>{"+AM", "+Vsrec:", "big"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 50));
  }
  for (int pid : pids) EXPECT_EQ(waitAsm180(pid), 0);
  EXPECT_TRUE(readFile(dir.file("hex/big.obj")) == bigObject(lines));
  EXPECT_TRUE(readFile(dir.file("srec/big.obj")) == srec);
  EXPECT_TRUE(readFile(dir.file("big.lst")) == listing);
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"big.asm", "big.lst", "hex", "srec"}));
}

// A file whose last text includes itself ends before the include opens it again; the chain
// of files that included one another still grows, and the nesting limit ends the run.
TEST(WholeOutputs, AFileThatIncludesItselfAtItsEndStops) {
  const char* const sources[] = {
      "include(t.asm)",
      "\tnop\ninclude(t.asm)",
      "sinclude(t.asm)",
      "define(`again',`include(t.asm)')again",
      "ifelse(a,a,`include(t.asm)')",
  };
  for (const char* source : sources) {
    TempDir dir;
    writeFile(dir.file("t.asm"), source);
    RunResult r = runAsm180(dir.path(), {"t"}, "", {}, 20);
    EXPECT_FALSE(r.timedOut) << source;
    EXPECT_EQ(r.status, 2) << source;
    EXPECT_EQ(r.err, "asm180: fatal: t.asm: include files nested more than 1000 deep\n") << source;
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"t.asm"}) << source;
  }
}

// A current directory that cannot be written: the fatal line names the reason the macro
// output could not be created, not that of a later open.
TEST(WholeOutputs, AReadOnlyDirectoryIsReportedWithItsReason) {
  ASM180_POSIX_HOST_ONLY("a run as another user (setuid), whom Wine's prefix does not belong to");
  TempDir dir;
  std::string ro = dir.file("ro");
  fs::create_directory(ro);
  writeFile(ro + "/prog.asm", " NOP\n");
  chmod(dir.path().c_str(), 0755);
  chmod((ro + "/prog.asm").c_str(), 0644);
  chmod(ro.c_str(), 0555);
  RunSetup setup;
  setup.unprivileged = true;
  RunResult r = runAsm180(ro, {"prog"}, "", {}, 60, setup);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(startsWith(r.err, "asm180: fatal: prog.mac.")) << r.err;
  EXPECT_TRUE(endsWith(r.err, ".tmp: Permission denied\n")) << r.err;
  EXPECT_NE(r.out.find("can not open macro output filecolumn=    0\n"), std::string::npos);
  EXPECT_EQ(r.out.find("start assembly"), std::string::npos);
  EXPECT_EQ(listDir(ro), std::vector<std::string>{"prog.asm"});
}

}  // namespace
}  // namespace asm180::test
