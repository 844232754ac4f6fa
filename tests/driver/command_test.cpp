// The command grammar: switches, names and errors, in command mode and on a source line.
#include "driver/command.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "test_support.h"

namespace asm180::driver {
namespace {

using Errors = std::vector<std::pair<CommandError, unsigned>>;

struct Scanned {
  Options options;
  FileNames names;
  Errors errors;
};

Scanned scan(std::string_view text, CommandMode mode = CommandMode::Command, Options start = {},
             FileNames names = {}) {
  Scanned s{std::move(start), std::move(names), {}};
  scanCommand(text, mode, s.options, s.names,
              [&](CommandError e, unsigned position) { s.errors.emplace_back(e, position); });
  return s;
}

// Scans in command mode and derives every name, as the driver and pass 2 do.
Scanned derive(std::string_view text) {
  Scanned s = scan(text);
  deriveSourceNames(s.options, s.names);
  deriveOutputNames(s.options, s.names);
  return s;
}

TEST(CommandNames, DerivedFromTheTypedNameWithItsCaseKept) {
  ASM180_POSIX_HOST_ONLY("devices are directories and names are written with \"/\"");
  struct Case {
    const char* text;
    const char *source, *base, *input, *listing, *symbols, *object;
  } cases[] = {
      {"prog", "prog.asm", "prog", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"PROG", "PROG.ASM", "PROG", "PROG.MAC", "PROG.LST", "PROG.sym", "PROG.OBJ"},
      {"Prog", "Prog.asm", "Prog", "Prog.mac", "Prog.lst", "Prog.sym", "Prog.obj"},
      {"x", "x.asm", "x", "x.mac", "x.lst", "x.sym", "x.obj"},
      // Devices are directories; the outputs do not follow the source's directory.
      {"+tc: b:\\src\\prog.z80", "b/src/prog.z80", "prog", "c/prog.mac", "prog.lst", "prog.sym",
       "prog.obj"},
      {"+Pout: +VObj: PROG", "PROG.ASM", "PROG", "PROG.MAC", "out/PROG.LST", "out/PROG.sym",
       "Obj/PROG.OBJ"},
      {"+PA: +Pb: prog", "prog.asm", "prog", "prog.mac", "A/b/prog.lst", "A/b/prog.sym",
       "prog.obj"},
      {"+P prog", "prog.asm", "prog", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"b:prog", "b/prog.asm", "prog", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"+Tc:prog", "prog.asm", "prog", "c/prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      // "/" and "\" separate directories alike; a path without a device is the host's own.
      {"src/prog", "src/prog.asm", "prog", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"\\src\\prog", "/src/prog.asm", "prog", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"../lib/PROG.Z80", "../lib/PROG.Z80", "PROG", "PROG.MAC", "PROG.LST", "PROG.sym",
       "PROG.OBJ"},
      // A final dot keeps the name without extension; several dots keep the outputs apart.
      {"prog.", "prog.", "prog", "prog.mac", "prog.lst", "prog.sym", "prog.obj"},
      {"my.prog.asm", "my.prog.asm", "my.prog", "my.prog.mac", "my.prog.lst", "my.prog.sym",
       "my.prog.obj"},
      {".prog", ".prog.asm", ".prog", ".prog.mac", ".prog.lst", ".prog.sym", ".prog.obj"},
      {"prog..", "prog..", "prog..", "prog...mac", "prog...lst", "prog...sym", "prog...obj"},
      // No name at all: the file looked for is the bare extension.
      {"+L", ".ASM", "", ".MAC", ".LST", ".sym", ".OBJ"},
  };
  for (const Case& c : cases) {
    Scanned s = derive(c.text);
    EXPECT_TRUE(s.errors.empty()) << c.text;
    EXPECT_EQ(s.names.sourceName, c.source) << c.text;
    EXPECT_EQ(s.names.baseName, c.base) << c.text;
    EXPECT_EQ(s.names.assemblerInputName, c.input) << c.text;
    EXPECT_EQ(s.names.listingName, c.listing) << c.text;
    EXPECT_EQ(s.names.symbolFileName, c.symbols) << c.text;
    EXPECT_EQ(s.names.objectName, c.object) << c.text;
  }
}

TEST(CommandNames, DeviceTextsKeepTheirTypedForm) {
  ASM180_POSIX_HOST_ONLY("devices are directories and names are written with \"/\"");
  Scanned s = scan("+tc: +pA: +Pb +vx: B:\\src\\prog.z80");
  EXPECT_EQ(s.options.macroOutputDevice, "c:");
  EXPECT_EQ(s.options.listingDevice, "A:b:");
  EXPECT_EQ(s.options.objectDevice, "x:");
  EXPECT_EQ(s.names.sourceDevice, "B:");
  EXPECT_EQ(s.names.sourcePath, "\\src\\");
  EXPECT_EQ(s.names.sourceName, "prog.z80");
  EXPECT_EQ(deviceDirectory("a:b:"), "a/b/");
  EXPECT_EQ(deviceDirectory(":"), "");
}

// Each case: the command, what it changes from the start values, its errors (message,
// position) and the name it collects.
struct SwitchCase {
  const char* text;
  void (*change)(Options&);
  Errors errors;
  const char* name;
};

void expectSwitches(const SwitchCase& c, CommandMode mode, const Options& start) {
  Scanned s = scan(c.text, mode, start);
  Options expected = start;
  if (c.change) c.change(expected);
  EXPECT_EQ(s.options, expected) << c.text;
  EXPECT_EQ(s.errors, c.errors) << c.text;
  EXPECT_EQ(s.names.sourceName, c.name) << c.text;
  EXPECT_EQ(s.names.sourceSpecified, *c.name != '\0') << c.text;
}

TEST(CommandSwitches, CommandMode) {
  const SwitchCase cases[] = {
      {"prog", nullptr, {}, "prog"},
      {"+AM prog", [](Options& o) { o.objectFormat = 1; }, {}, "prog"},
      {"+am prog", [](Options& o) { o.objectFormat = 1; }, {}, "prog"},
      // The blank after A is its format character.
      {"+A prog", nullptr, {}, "prog"},
      {"-A prog", [](Options& o) { o.assembleEnabled = false; }, {}, "prog"},
      {"-AM prog",
       [](Options& o) {
         o.assembleEnabled = false;
         o.objectFormat = 1;
       },
       {},
       "prog"},
      {"-M0 prog",
       [](Options& o) {
         o.macroEnabled = false;
         o.MachineLevel = 0;
       },
       {},
       "prog"},
      {"+M2 prog", nullptr, {{ErrInvalidMachineLevel, 3}}, "prog"},
      {"-M prog",
       [](Options& o) { o.macroEnabled = false; },
       {{ErrInvalidMachineLevel, 3}},
       "prog"},
      {"+H prog", [](Options& o) { o.pageLength = 0; }, {}, "prog"},
      {"+H60 -W80 prog",
       [](Options& o) {
         o.pageLength = 60;
         o.pageWidth = 80;
       },
       {},
       "prog"},
      {"+H70000 +W40000 prog",
       [](Options& o) {
         o.pageLength = 4464;
         o.pageWidth = -25536;
       },
       {},
       "prog"},
      {"-L prog",
       [](Options& o) {
         o.listingFixedByCommandLine = true;
         o.listingRequested = false;
         o.listingOn = false;
       },
       {},
       "prog"},
      {"+D -S -O prog",
       [](Options& o) {
         o.symbolFileEnabled = true;
         o.symbolTableListed = false;
         o.singleObjectFile = false;
       },
       {},
       "prog"},
      // Groups follow each other with or without blanks, also right after a name.
      {"+D-S prog",
       [](Options& o) {
         o.symbolFileEnabled = true;
         o.symbolTableListed = false;
       },
       {},
       "prog"},
      {"+ D prog", [](Options& o) { o.symbolFileEnabled = true; }, {}, "prog"},
      {"prog +D -S",
       [](Options& o) {
         o.symbolFileEnabled = true;
         o.symbolTableListed = false;
       },
       {},
       "prog"},
      {"prog+D", [](Options& o) { o.symbolFileEnabled = true; }, {}, "prog"},
      {"pr+Dog", [](Options& o) { o.symbolFileEnabled = true; }, {}, "prog"},
      {"prog -A", [](Options& o) { o.assembleEnabled = false; }, {}, "prog"},
      {"prog ; +D", nullptr, {}, "prog"},
      {"prog;+D", nullptr, {}, "prog"},
      {"+Pout", [](Options& o) { o.listingDevice = "out:"; }, {}, ""},
      // Errors.
      {"+X prog", nullptr, {{ErrInvalidSwitch, 2}}, "prog"},
      {"+Xyz prog", nullptr, {{ErrInvalidSwitch, 4}}, "prog"},
      {"+5 prog", nullptr, {{ErrInvalidSwitch, 2}}, "prog"},
      {"-", nullptr, {{ErrInvalidSwitch, 1}}, ""},
      {"1prog", nullptr, {{ErrImproperValue, 1}}, "prog"},
      {"\xe9prog \xff", nullptr, {{ErrImproperValue, 1}, {ErrImproperValue, 7}}, "prog"},
      {"a b", nullptr, {{ErrSourceAlreadySpecified, 4}}, "a"},
      {"prog +L x",
       [](Options& o) { o.listingFixedByCommandLine = true; },
       {{ErrSourceAlreadySpecified, 10}},
       "prog"},
      {"\\src\\prog:", nullptr, {{ErrDeviceBeforePath, 10}}, ""},
      // A tab does not end a name: the word is dropped.
      {"prog\t+L", [](Options& o) { o.listingFixedByCommandLine = true; }, {}, ""},
  };
  for (const SwitchCase& c : cases) expectSwitches(c, CommandMode::Command, Options{});
}

TEST(CommandSwitches, SourceMode) {
  Options fixedListing;
  fixedListing.listingFixedByCommandLine = true;
  fixedListing.commandLinePhase = false;
  Options afterCommand;
  afterCommand.commandLinePhase = false;
  const SwitchCase cases[] = {
      {"+T", nullptr, {{ErrInvalidSwitch, 2}}, ""},
      {"+Tc:", nullptr, {{ErrInvalidSwitch, 4}}, ""},
      {"-AM", [](Options& o) { o.objectFormat = 1; }, {}, ""},
      {"-M0", [](Options& o) { o.MachineLevel = 0; }, {}, ""},
      {"+M2", nullptr, {{ErrInvalidMachineLevel, 3}}, ""},
      {"-L", [](Options& o) { o.listingOn = false; }, {}, ""},
      {"+Pout: -Vx: +D -S -O +H50 +W72",
       [](Options& o) {
         o.listingDevice = "out:";
         o.objectDevice = "x:";
         o.symbolFileEnabled = true;
         o.symbolTableListed = false;
         o.singleObjectFile = false;
         o.pageLength = 50;
         o.pageWidth = 72;
       },
       {},
       ""},
      // Positions count from the first character of the text given.
      {"  +Q", nullptr, {{ErrInvalidSwitch, 4}}, ""},
      {" 9", nullptr, {{ErrImproperValue, 2}}, ""},
      {"b:", nullptr, {}, ""},
      {"\\x:", nullptr, {{ErrDeviceBeforePath, 3}}, ""},
  };
  for (const SwitchCase& c : cases) expectSwitches(c, CommandMode::Source, afterCommand);
  // After -L on the command line, L on a source line changes nothing.
  expectSwitches({"+L", nullptr, {}, ""}, CommandMode::Source, fixedListing);
}

TEST(CommandSwitches, SourceModeNeverTouchesTheNames) {
  FileNames named;
  named.sourceName = "prog.asm";
  named.baseName = "prog";
  named.sourceSpecified = true;
  for (const char* text : {"other", "b: other", "dev:", "x.asm ; y"}) {
    Scanned s = scan(text, CommandMode::Source, Options{}, named);
    EXPECT_EQ(s.names, named) << text;
  }
  // A name draws the error even when the names given were never filled in.
  EXPECT_EQ(scan("prog", CommandMode::Source).errors, (Errors{{ErrSourceAlreadySpecified, 5}}));
}

TEST(CommandSwitches, LongAndOddTextsAreParsedWithoutLoss) {
  // A long path is taken whole; positions past 255 are still reported.
  std::string longName(300, 'a');
  Scanned s = derive("+D " + longName + " +X");
  EXPECT_EQ(s.names.sourceName, longName + ".asm");
  EXPECT_TRUE(s.options.symbolFileEnabled);
  EXPECT_EQ(s.errors, (Errors{{ErrInvalidSwitch, 306}}));
  // Every byte value, signs and colons in bulk: no crash, and every position is in the text.
  std::string noise;
  for (int k = 0; k < 600; ++k) noise += static_cast<char>((k * 37) % 256);
  noise += "+-+-:::\\\\";
  Scanned n = scan(noise);
  for (auto& [error, position] : n.errors) EXPECT_LE(position, noise.size() + 2);
  EXPECT_TRUE(scan("").errors.empty());
}

}  // namespace
}  // namespace asm180::driver
