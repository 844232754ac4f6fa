// File names on Windows: a device of one letter is the drive, "\" and "/" stay as typed, and
// the file system, which ignores case, finds the source under the name as typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "settings/command.h"
#include "test_support.h"

namespace asm180::driver {
namespace {

using namespace settings;
using test::ChangeDir;
using test::TempDir;

TEST(WindowsNames, DerivedWithDrivesAndTheSeparatorsAsTyped) {
  struct Case {
    const char* text;
    const char *source, *input, *listing, *symbols, *object;
  } cases[] = {
      {"prog", "prog.asm", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      // A device of one letter is a drive, its root its own; outputs stay in the current
      // directory unless P, T or V name another.
      {"+tc: b:\\src\\prog.z80", "b:\\src\\prog.z80", "c:prog.mac", "prog.lst", "prog.sym",
       "prog.obj"},
      {"b:prog", "b:prog.asm", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"c:src\\prog", "c:src\\prog.asm", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"+Vq: prog", "prog.asm", "prog.mac", "prog.lst", "prog.sym", "q:prog.obj"},
      // A longer device is a directory, as on POSIX hosts, written with "\".
      {"work:\\src\\prog", "work\\src\\prog.asm", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"+Pout: +VObj: PROG", "PROG.ASM", "PROG.MAC", "out\\PROG.LST", "out\\PROG.sym",
       "Obj\\PROG.OBJ"},
      // A second device adds a directory: in the drive, or in the directory.
      {"+PA: +Pb: prog", "prog.asm", "prog.mac", "A:b\\prog.lst", "A:b\\prog.sym", "prog.obj"},
      {"+Pout: +Pc: prog", "prog.asm", "prog.mac", "out\\c\\prog.lst", "out\\c\\prog.sym",
       "prog.obj"},
      // Typed separators are kept.
      {"src/prog", "src/prog.asm", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"..\\lib\\PROG.Z80", "..\\lib\\PROG.Z80", "PROG.MAC", "PROG.LST", "PROG.sym", "PROG.OBJ"},
      // The rest of the naming is the same as on POSIX hosts ("prog." opens prog there too).
      {"my.prog.asm", "my.prog.asm", "my.prog.mac", "my.prog.lst", "my.prog.sym", "my.prog.obj"},
      {"prog.", "prog.", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
  };
  for (const Case& c : cases) {
    Options options;
    FileNames names;
    std::vector<unsigned> errors;
    scanCommand(c.text, CommandMode::Command, options, names,
                [&](CommandError, unsigned position) { errors.push_back(position); });
    deriveSourceNames(options, names);
    deriveOutputNames(options, names);
    EXPECT_TRUE(errors.empty()) << c.text;
    EXPECT_EQ(names.sourceName, c.source) << c.text;
    EXPECT_EQ(names.assemblerInputName, c.input) << c.text;
    EXPECT_EQ(names.listingName, c.listing) << c.text;
    EXPECT_EQ(names.symbolFileName, c.symbols) << c.text;
    EXPECT_EQ(names.objectName, c.object) << c.text;
  }
}

// Records the names the driver hands to the phases.
class NamesSeen : public Phases {
 public:
  FileNames names;
  std::string macroOutput;
  MacroPhaseResult runMacroPreprocessor(host::Host&, const FileNames&, host::File* output,
                                        linemap::LineMap&, report::Reporter&) override {
    macroOutput = output != nullptr ? output->name() : "";
    return {};
  }
  AssemblerPhaseResult runAssembler(host::Host&, const Options& options, const FileNames& n,
                                    const std::string&, bool, report::Reporter&,
                                    std::span<OutputSink* const>) override {
    names = n;
    deriveOutputNames(options, names);
    return {};
  }
};

TEST(WindowsNames, TheSourceIsFoundUnderTheNameAsTyped) {
  struct Case {
    std::string file;
    std::vector<std::string> args;
    std::string source, input, listing;
  } cases[] = {
      {"PROG.ASM", {"prog"}, "prog.asm", "prog.mac", "prog.lst"},
      {"sub\\Prog.Asm", {"SUB\\PROG"}, "SUB\\PROG.ASM", "PROG.MAC", "PROG.LST"},
      // Whole arguments: a drive before the name stays with the source, not the outputs.
      {"MY-PROG.ASM", {"my-prog"}, "my-prog.asm", "my-prog.mac", "my-prog.lst"},
      {"sub\\my-prog.asm", {"sub\\my-prog"}, "sub\\my-prog.asm", "my-prog.mac", "my-prog.lst"},
      {"my-prog.asm", {"C:my-prog"}, "C:my-prog.asm", "my-prog.mac", "my-prog.lst"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The directory of the test on drive C, so that "C:" alone is that directory.
    ASSERT_EQ(dir.path().substr(0, 2), "C:");
    std::filesystem::create_directories(std::filesystem::path(dir.file(c.file)).parent_path());
    test::writeFile(dir.file(c.file), " nop\n");
    ChangeDir cd(dir.path());
    test::TestHost t;
    NamesSeen phases;
    EXPECT_EQ(runDriver(t.host, c.args, phases), 0) << c.args[0] << t.console.out;
    EXPECT_EQ(phases.names.sourceName, c.source) << c.args[0];
    // The macro output the assembler reads is a temporary named after it.
    EXPECT_EQ(phases.macroOutput.rfind(c.input + ".", 0), 0u) << phases.macroOutput;
    EXPECT_EQ(phases.names.listingName, c.listing) << c.args[0];
  }
}

}  // namespace
}  // namespace asm180::driver
