// The run sequence in-process, with phases that record what the driver hands them.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/command.h"
#include "test_support.h"

namespace asm180::driver {
namespace {

using namespace settings;
using test::ChangeDir;
using test::TempDir;

const std::string kPrompt =
    "Usage [+-A +-Hdd +-L +-Md +-O +-Pdev: +-S +-Tdev: +-Vdev: +-Wdd filename]\n"
    "source file name [.ASM assumed]: ";

class FakePhases : public Phases {
 public:
  MacroPhaseResult macroResult;
  AssemblerPhaseResult assemblerResult;
  int macroRuns = 0, assemblerRuns = 0;
  FileNames macroNames, assemblerNames;
  Options assemblerOptions;
  std::string runStamp;
  bool macroPhaseRan = false;

  std::string macroOutput;  // the name of the file the macro phase was to write
  bool macroOutputExisted = false;

  MacroPhaseResult runMacroPreprocessor(host::Host&, const FileNames& names, host::File* output,
                                        linemap::LineMap&, report::Reporter&) override {
    ++macroRuns;
    macroNames = names;
    macroOutput = output != nullptr ? output->name() : "";
    macroOutputExisted = output != nullptr && test::fileExists(output->name());
    return macroResult;
  }
  AssemblerPhaseResult runAssembler(host::Host&, const Options& options, const FileNames& names,
                                    const std::string& stamp, bool macroRan, report::Reporter&,
                                    std::span<OutputSink* const>) override {
    ++assemblerRuns;
    assemblerOptions = options;
    assemblerNames = names;
    deriveOutputNames(options, assemblerNames);  // as pass 2 does
    runStamp = stamp;
    macroPhaseRan = macroRan;
    return assemblerResult;
  }
};

// The name an intermediate macro output is made from: "prog.mac" for prog.mac.Ab12Cd.tmp.
std::string withoutTemporaryPart(const std::string& name) {
  const size_t suffix = std::string(".Ab12Cd.tmp").size();
  if (name.size() < suffix || name.substr(name.size() - 4) != ".tmp") return name;
  return name.substr(0, name.size() - suffix);
}

struct DriverResult {
  int status = -1;
  std::string out;  // console output after the banner
  std::string err;
};

// Runs the driver in dir with the given arguments and lines typed at the prompt.
DriverResult runIn(const TempDir& dir, const std::vector<std::string>& args,
                   std::deque<std::string> input, FakePhases& phases,
                   host::FileSystem* fs = nullptr) {
  ChangeDir cd(dir.path());
  test::TestHost t;
  t.console.input = std::move(input);
  host::Host h{t.console, fs ? *fs : t.fs, t.clock};
  DriverResult r;
  r.status = runDriver(h, args, phases);
  r.out = t.console.out;
  r.err = t.console.err;
  // The banner: an empty line, the title, three lines of edition and rights, an empty line.
  size_t end = 0;
  for (int k = 0; k < 6 && end != std::string::npos; ++k) end = r.out.find('\n', end) + 1;
  r.out.erase(0, end);
  return r;
}

void makeFiles(const TempDir& dir, const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(f)).parent_path());
    test::writeFile(dir.file(f), " nop\n");
  }
}

TEST(DriverBanner, TitleThenThreeLinesBetweenEmptyLines) {
  TempDir dir;
  ChangeDir cd(dir.path());
  test::TestHost t;
  FakePhases phases;
  runDriver(t.host, {}, phases);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = t.console.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(t.console.out.substr(start, end - start));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Orvane(tm) 180z assembler. V2.4.09");
  for (int k = 2; k <= 4; ++k) EXPECT_FALSE(lines[k].empty());
  EXPECT_EQ(lines[5], "");
}

TEST(DriverRun, ArgumentsNameTheSourceAndThePhasesRunInOrder) {
  TempDir dir;
  makeFiles(dir, {"prog.asm"});
  FakePhases phases;
  DriverResult r = runIn(dir, {"prog"}, {}, phases);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(phases.macroNames.sourceName, "prog.asm");
  // The macro output that the assembler reads is a temporary file named after prog.mac.
  EXPECT_EQ(withoutTemporaryPart(phases.macroNames.assemblerInputName), "prog.mac");
  EXPECT_NE(phases.macroNames.assemblerInputName, "prog.mac");
  EXPECT_EQ(phases.macroOutput, phases.macroNames.assemblerInputName);
  EXPECT_TRUE(phases.macroOutputExisted);
  EXPECT_TRUE(phases.macroPhaseRan);
  EXPECT_EQ(phases.assemblerNames.assemblerInputName, phases.macroNames.assemblerInputName);
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"prog.asm"});
  EXPECT_EQ(phases.assemblerNames.listingName, "prog.lst");
  EXPECT_TRUE(phases.assemblerOptions.listingOn);
  EXPECT_FALSE(phases.assemblerOptions.commandLinePhase);
  EXPECT_EQ(phases.runStamp.rfind(" File: prog.asm Created: ", 0), 0u) << phases.runStamp;
}

TEST(DriverRun, ExitStatusFollowsThePhases) {
  struct Case {
    const char* command;
    MacroPhaseResult macro;
    uint32_t diagnostics;
    int status, macroRuns, assemblerRuns;
  } cases[] = {
      {"prog", {}, 0, 0, 1, 1},
      {"prog", {true, false}, 0, 1, 1, 1},
      {"prog", {false, true}, 0, 1, 1, 0},  // macroexit: no assembly
      {"prog", {}, 3, 1, 1, 1},
      {"-M1 prog", {}, 0, 0, 0, 1},
      {"-A prog", {}, 0, 0, 1, 0},
      {"-A -M1 prog", {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    makeFiles(dir, {"prog.asm"});
    FakePhases phases;
    phases.macroResult = c.macro;
    phases.assemblerResult.diagnostics = c.diagnostics;
    DriverResult r = runIn(dir, {c.command}, {}, phases);
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(phases.macroRuns, c.macroRuns) << c.command;
    EXPECT_EQ(phases.assemblerRuns, c.assemblerRuns) << c.command;
    if (c.assemblerRuns && !c.macroRuns) {
      // Without the macro phase the assembler reads the source itself.
      EXPECT_FALSE(phases.macroPhaseRan);
      EXPECT_EQ(phases.assemblerNames.assemblerInputName, "prog.asm");
    }
  }
}

TEST(DriverRun, PromptsUntilACommandIsGoodAndItsFileExists) {
  struct Case {
    std::vector<std::string> args;
    std::deque<std::string> input;
    std::string out;
  } cases[] = {
      {{}, {"prog"}, kPrompt + "\n"},
      {{"nothere"}, {"prog"}, " cannot find file: nothere.asm\n" + kPrompt + "\n"},
      {{"+X", "prog"}, {"prog"}, "Einvalid switch option\n" + kPrompt + "\n"},
      {{"+X nothere"},
       {"-L", "prog"},
       "Einvalid switch option\n cannot find file: nothere.asm\n" + kPrompt + "\n" +
           " cannot find file: .ASM\n" + kPrompt + "\n"},
      // Twelve errors: the first nine and, tenth, the last.
      {{"1 2 3 4 5 6 7 8 9 0 1 +X prog"},
       {"prog"},
       [] {
         std::string s;
         for (int k = 0; k < 9; ++k) s += "Eimproper value on command line\n";
         return s + "Einvalid switch option\n" + kPrompt + "\n";
       }()},
      // The program arguments are taken only once; every later command is typed.
      {{"nothere"},
       {"nothere", "prog"},
       " cannot find file: nothere.asm\n" + kPrompt + "\n cannot find file: nothere.asm\n" +
           kPrompt + "\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    makeFiles(dir, {"prog.asm"});
    FakePhases phases;
    DriverResult r = runIn(dir, c.args, c.input, phases);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(phases.assemblerNames.sourceName, "prog.asm");
  }
}

TEST(DriverRun, ARejectedCommandLeavesItsSwitchesInForce) {
  TempDir dir;
  makeFiles(dir, {"prog.asm"});
  FakePhases phases;
  DriverResult r = runIn(dir, {"-L", "+Pout:", "prog", "+X"}, {"prog"}, phases);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(phases.assemblerOptions.listingRequested);
  EXPECT_FALSE(phases.assemblerOptions.listingOn);
  // Devices, on the other hand, belong to one command.
  EXPECT_EQ(phases.assemblerOptions.listingDevice, "");
  EXPECT_EQ(phases.assemblerNames.listingName, "prog.lst");
}

TEST(DriverRun, EndOfInputAtThePromptEndsTheRunWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, kPrompt + "\nno source file given\n"},
      {{"nothere"}, " cannot find file: nothere.asm\n" + kPrompt + "\nno source file given\n"},
      {{"+X prog"}, "Einvalid switch option\n" + kPrompt + "\nno source file given\n"},
      {{""}, " cannot find file: .ASM\n" + kPrompt + "\nno source file given\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    makeFiles(dir, {"prog.asm"});
    FakePhases phases;
    DriverResult r = runIn(dir, c.args, {}, phases);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(phases.macroRuns + phases.assemblerRuns, 0);
  }
}

// The source is found without regard to case when its name as derived does not exist, and
// the outputs are named after the file found.
TEST(DriverSourceLookup, FindsTheOneFileWhoseNameMatchesWithoutCase) {
  ASM180_POSIX_HOST_ONLY("on Windows the file system finds the file and names stay as typed");
  struct Case {
    std::vector<std::string> files;
    std::string command;
    std::string source, input, listing;  // source "" when none is found
  } cases[] = {
      {{"PROG.ASM"}, "prog", "PROG.ASM", "PROG.MAC", "PROG.LST"},
      {{"prog.asm", "PROG.ASM"}, "prog", "prog.asm", "prog.mac", "prog.lst"},
      {{"Prog.asm", "PROG.ASM"}, "prog", "", "", ""},
      {{"sub/Prog.Asm"}, "sub\\prog", "sub/Prog.Asm", "Prog.mac", "Prog.lst"},
      {{"PROG.Z80"}, "+Pout: prog.z80", "PROG.Z80", "PROG.MAC", "out/PROG.LST"},
      {{"sub/PROG.ASM"}, "SUB:prog", "", "", ""},  // directories are not searched
  };
  for (const Case& c : cases) {
    TempDir dir;
    makeFiles(dir, c.files);
    FakePhases phases;
    DriverResult r = runIn(dir, {c.command}, {}, phases);
    if (c.source.empty()) {
      EXPECT_EQ(r.status, 2) << c.command;
      EXPECT_EQ(r.out.find(" cannot find file: "), 0u) << c.command;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.command;
    EXPECT_EQ(phases.macroNames.sourceName, c.source) << c.command;
    EXPECT_EQ(withoutTemporaryPart(phases.macroNames.assemblerInputName), c.input) << c.command;
    EXPECT_EQ(phases.assemblerNames.listingName, c.listing) << c.command;
  }
}

TEST(DriverWholeArguments, AnArgumentNamingAFileIsTheSourceName) {
  ASM180_POSIX_HOST_ONLY("MY-PROG.ASM is found by the search of a case-sensitive host");
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> args;
    std::string source, input;  // "" when the command is rejected or names no file
    std::string out;
  } cases[] = {
      {{"my-prog.asm"}, {"my-prog"}, "my-prog.asm", "my-prog.mac", ""},
      {{"2nd_try.asm"}, {"+D", "2nd_try.asm", "-M1"}, "2nd_try.asm", "", ""},
      {{"a b.asm"}, {"a b"}, "a b.asm", "a b.mac", ""},
      {{"sub/my-prog.asm"}, {"sub/my-prog"}, "sub/my-prog.asm", "my-prog.mac", ""},
      {{"MY-PROG.ASM"}, {"my-prog"}, "MY-PROG.ASM", "MY-PROG.MAC", ""},
      // A file without extension is taken as written when NAME.asm does not exist.
      {{"notes"}, {"notes"}, "notes", "notes.mac", ""},
      {{"notes", "notes.asm"}, {"notes"}, "notes.asm", "notes.mac", ""},
      // A second name, whole or not, is an error like any second name.
      {{"x-1.asm", "x-2.asm"}, {"x-1", "x-2"}, "", "", "Esource file already specified\n"},
      {{"prog.asm", "x-1.asm"}, {"+D prog", "x-1"}, "", "", "Esource file already specified\n"},
      {{"prog.asm", "x-1.asm"}, {"x-1", "-D prog"}, "", "", "Esource file already specified\n"},
      // Without the file the grammar reads "-prog" as the switch P.
      {{}, {"my-prog"}, "", "", " cannot find file: my.asm\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    makeFiles(dir, c.files);
    FakePhases phases;
    DriverResult r = runIn(dir, c.args, {}, phases);
    std::string what = c.args[0];
    if (c.source.empty()) {
      EXPECT_EQ(r.status, 2) << what;
      EXPECT_EQ(r.out, c.out + kPrompt + "\nno source file given\n") << what;
      continue;
    }
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(phases.assemblerNames.sourceName, c.source) << what;
    if (!c.input.empty()) {
      EXPECT_EQ(withoutTemporaryPart(phases.macroNames.assemblerInputName), c.input) << what;
    }
  }
  // The other arguments are parsed as usual.
  TempDir dir;
  makeFiles(dir, {"2nd_try.asm"});
  FakePhases phases;
  runIn(dir, {"+D", "2nd_try.asm", "-M1"}, {}, phases);
  EXPECT_TRUE(phases.assemblerOptions.symbolFileEnabled);
  EXPECT_EQ(phases.macroRuns, 0);
}

TEST(DriverOutputGuard, TheMacroOutputNeverReplacesTheSource) {
  TempDir dir;
  test::writeFile(dir.file("prog.mac"), "keep me\n");
  FakePhases phases;
  // Kept (assembly off), the macro output prog.mac would be the source.
  try {
    runIn(dir, {"-A prog.mac"}, {}, phases);
    ADD_FAILURE() << "no fatal error";
  } catch (const host::FatalError& e) {
    EXPECT_STREQ(e.what(), "output file prog.mac would overwrite the source");
  }
  EXPECT_EQ(phases.macroRuns + phases.assemblerRuns, 0);
  EXPECT_EQ(test::readFile(dir.file("prog.mac")), "keep me\n");
  // Assembled, the macro output is a temporary file and the source is read as any other.
  DriverResult r = runIn(dir, {"prog.mac"}, {}, phases);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(phases.macroRuns, 1);
  EXPECT_EQ(phases.assemblerRuns, 1);
  EXPECT_EQ(withoutTemporaryPart(phases.macroOutput), "prog.mac");
  EXPECT_EQ(test::readFile(dir.file("prog.mac")), "keep me\n");
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"prog.mac"});
}

// A file that exists but cannot be opened is a fatal error, not a loop at the prompt.
class UnreadableFileSystem : public test::FaultyFileSystem {
 public:
  std::unique_ptr<host::File> openRead(const std::string&) override { return nullptr; }
  int lastError() const override { return EACCES; }
};

TEST(DriverRun, AnExistingSourceThatCannotBeOpenedIsFatal) {
  TempDir dir;
  makeFiles(dir, {"prog.asm"});
  FakePhases phases;
  UnreadableFileSystem fs;
  try {
    runIn(dir, {"prog"}, {}, phases, &fs);
    ADD_FAILURE() << "no fatal error";
  } catch (const host::FatalError& e) {
    EXPECT_STREQ(e.what(), "prog.asm: Permission denied");
  }
}

// Sets environment variables for one test and restores them afterwards.
class Environment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    setenv(name, value, 1);
    tzset();
  }
  void unset(const char* name) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    unsetenv(name);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    tzset();
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// "Created:" is the file's time in the local zone; under SOURCE_DATE_EPOCH it is the earlier
// of the file's time and SOURCE_DATE_EPOCH, in UTC, as "Assembled:" is.
TEST(DriverRunStamp, CreatedIsTheFileTimeOrUnderSourceDateEpochTheEarlierInUtc) {
  ASM180_POSIX_HOST_ONLY("a Windows process takes its time zone from the system, not from TZ");
  struct Case {
    const char* tz;
    const char* epoch;  // nullptr: unset
    const char* created;
    const char* assembled;  // nullptr: the clock's, not compared
  } cases[] = {
      {"EST5", nullptr, "12/01/1990  9:05:09", nullptr},
      {"UTC", "1700000000", "12/01/1990 14:05:09", "11/14/2023 22:13:20"},
      {"EST5", "1700000000", "12/01/1990 14:05:09", "11/14/2023 22:13:20"},
      // A file newer than SOURCE_DATE_EPOCH (a fresh checkout) shows SOURCE_DATE_EPOCH.
      {"EST5", "660000000", "11/30/1990 21:20:00", "11/30/1990 21:20:00"},
      {"UTC", "660000000", "11/30/1990 21:20:00", "11/30/1990 21:20:00"},
  };
  for (const Case& c : cases) {
    Environment env;
    env.set("TZ", c.tz);
    if (c.epoch != nullptr)
      env.set("SOURCE_DATE_EPOCH", c.epoch);
    else
      env.unset("SOURCE_DATE_EPOCH");
    TempDir dir;
    makeFiles(dir, {"prog.asm"});
    test::setModificationTime(dir.file("prog.asm"), 1990, 12, 1, 14, 5, 9);
    ChangeDir cd(dir.path());
    test::CaptureConsole console;
    host::Host h{console, host::systemFileSystem(), host::systemClock()};
    FakePhases phases;
    EXPECT_EQ(runDriver(h, {"prog"}, phases), 0);
    const std::string head = std::string(" File: prog.asm Created: ") + c.created + " Assembled: ";
    if (c.assembled != nullptr)
      EXPECT_EQ(phases.runStamp, head + c.assembled) << c.tz << " " << c.epoch;
    else
      EXPECT_EQ(phases.runStamp.substr(0, head.size()), head) << c.tz;
  }
}

TEST(DriverRunStamp, DateAndTimeText) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  } cases[] = {
      {1989, 3, 5, 9, 7, 2, " 3/05/1989  9:07:02"},
      {1990, 12, 1, 14, 5, 9, "12/01/1990 14:05:09"},
      {2026, 1, 31, 0, 0, 0, " 1/31/2026  0:00:00"},
      {12345, 1, 1, 23, 59, 58, " 1/01/12345 23:59:5"},  // cut to 19 characters
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.text);
}

TEST(DriverErrors, TheTenthEntryTakesEveryFurtherError) {
  DriverErrorList list;
  const uint8_t messages[12] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 2, 5};
  for (uint8_t k = 0; k < 12; ++k) reportDriverError(list, messages[k], k + 1);
  EXPECT_EQ(list.count, 10);
  EXPECT_EQ(list.entries[9].message, 5);
  EXPECT_EQ(list.entries[9].column, 12);
  test::CaptureConsole console;
  printDriverErrors(console, list);
  std::string expected;
  for (int k = 0; k < 9; ++k) expected += "Eimproper value on command line\n";
  EXPECT_EQ(console.out, expected + "Einvalid machine level\n");
  EXPECT_EQ(list.count, 0);
  printDriverErrors(console, list);
  EXPECT_EQ(console.out, expected + "Einvalid machine level\n");
}

}  // namespace
}  // namespace asm180::driver
