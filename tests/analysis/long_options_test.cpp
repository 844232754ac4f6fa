// The options of the form --NAME: taken out of the arguments, applied, or refused.
#include "analysis/long_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace asm180::analysis {
namespace {

TEST(LongOptions, AreTakenOutWhereverTheyStand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> command;
    Settings settings;
  } cases[] = {
      {{"prog"}, {"prog"}, {}},
      {{"--diagnostics=gnu", "+L", "prog"}, {"+L", "prog"}, {DiagnosticsForm::Gnu}},
      {{"prog", "--diagnostics", "gnu"}, {"prog"}, {DiagnosticsForm::Gnu}},
      {{"--color=never", "prog", "--quiet"},
       {"prog"},
       {DiagnosticsForm::Classic, ColorMode::Never, true}},
      {{"--color", "always"}, {}, {DiagnosticsForm::Classic, ColorMode::Always}},
      // "--" ends the options: what follows belongs to the command, "--quiet" too.
      {{"--quiet", "--", "--quiet", "prog"}, {"--quiet", "prog"}, {{}, {}, true}},
      // The same option twice with the same value, as a makefile that adds its own.
      {{"--diagnostics=gnu", "--diagnostics", "gnu", "prog"}, {"prog"}, {DiagnosticsForm::Gnu}},
      {{"--quiet", "--quiet"}, {}, {{}, {}, true}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    Settings settings;
    std::optional<OptionError> error = takeLongOptions(args, settings);
    EXPECT_FALSE(error) << testing::PrintToString(c.args) << ": " << error->reason;
    EXPECT_EQ(args, c.command) << testing::PrintToString(c.args);
    EXPECT_EQ(settings, c.settings) << testing::PrintToString(c.args);
  }
}

TEST(LongOptions, OfTheBuildAddUpInTheOrderGiven) {
  struct Case {
    std::vector<std::string> args;
    Settings settings;
  } cases[] = {
      {{"--include-dir=lib", "--include-dir", "inc", "--include-dir=lib"},
       {.includeDirs = {"lib", "inc", "lib"}}},
      // The text is everything after the first "=", byte for byte; the name keeps its case.
      {{"--define=Baud=9600", "--define", "Q=`a,b' $1 =x", "--define=E", "--define=E="},
       {.defines = {{"Baud", "9600"}, {"Q", "`a,b' $1 =x"}, {"E", ""}, {"E", ""}}}},
      {{"--define=_a.1=x", "--define=n33456789012345678901234567890123456789=y"},
       {.defines = {{"_a.1", "x"}, {"n33456789012345678901234567890123456789", "y"}}}},
      {{"--output=out/p.hex", "--depfile", "out/p.d", "--dep-target=a b", "--dep-target=c",
        "--dep-phony", "--output=out/p.hex"},
       {.outputFile = "out/p.hex",
        .depFile = "out/p.d",
        .depTargets = {"a b", "c"},
        .depPhony = true}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    Settings settings;
    std::optional<OptionError> error = takeLongOptions(args, settings);
    EXPECT_FALSE(error) << testing::PrintToString(c.args) << ": " << error->reason;
    EXPECT_TRUE(args.empty()) << testing::PrintToString(c.args);
    EXPECT_EQ(settings, c.settings) << testing::PrintToString(c.args);
  }
}

TEST(LongOptions, AreRefusedWithTheOptionAndTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string option, reason;
  } cases[] = {
      {{"--diagnostics=xml"}, "--diagnostics", "invalid value 'xml'; expected classic or gnu"},
      {{"--diagnostics="}, "--diagnostics", "invalid value ''; expected classic or gnu"},
      {{"--color=sometimes", "prog"},
       "--color",
       "invalid value 'sometimes'; expected auto, "
       "always or never"},
      {{"prog", "--diagnostics"}, "--diagnostics", "missing value; expected classic or gnu"},
      {{"--quiet=yes"}, "--quiet", "takes no value"},
      {{"--frobnicate", "prog"}, "--frobnicate", "unknown option"},
      {{"--Quiet"}, "--Quiet", "unknown option"},
      {{"--qu"}, "--qu", "unknown option"},  // no abbreviations
      {{"---quiet"}, "---quiet", "unknown option"},
      {{"--help", "prog"}, "--help", "must be the only argument"},
      {{"--quiet", "--version"}, "--version", "must be the only argument"},
      {{"--color=never", "--color=always"}, "--color", "given twice with different values"},
      // The first bad option is the one reported.
      {{"--bad", "--diagnostics=xml"}, "--bad", "unknown option"},
      {{"--define==x"},
       "--define",
       "invalid value '=x'; expected NAME or NAME=TEXT, NAME a macro name (a letter or _, then "
       "letters, digits, _ or .)"},
      {{"--define="},
       "--define",
       "invalid value ''; expected NAME or NAME=TEXT, NAME a macro "
       "name (a letter or _, then letters, digits, _ or .)"},
      {{"--define=1x=2"},
       "--define",
       "invalid value '1x=2'; expected NAME or NAME=TEXT, NAME a "
       "macro name (a letter or _, then letters, digits, _ or .)"},
      {{"--define=a-b"},
       "--define",
       "invalid value 'a-b'; expected NAME or NAME=TEXT, NAME a "
       "macro name (a letter or _, then letters, digits, _ or .)"},
      {{"--define=Include=x"},
       "--define",
       "invalid value 'Include=x'; 'include' is a built-in macro"},
      {{"--define=DNL"}, "--define", "invalid value 'DNL'; 'dnl' is a built-in macro"},
      {{"--define=X=" + std::string(4096, 't')},
       "--define",
       "invalid value 'X=" + std::string(4096, 't') + "'; TEXT is longer than 4095 bytes"},
      {{"--define=X=a\x1a"},
       "--define",
       "invalid value 'X=a\x1a'; TEXT holds the byte 26 (Ctrl-Z), which ends every text of the "
       "macro phase"},
      {{"--include-dir="}, "--include-dir", "invalid value ''; expected a directory"},
      {{"--include-dir"}, "--include-dir", "missing value; expected a directory"},
      {{"--output="}, "--output", "invalid value ''; expected a file name"},
      {{"--output=a", "--output=b"}, "--output", "given twice with different values"},
      {{"--depfile", "a", "--depfile", "b"}, "--depfile", "given twice with different values"},
      {{"--dep-target="}, "--dep-target", "invalid value ''; expected a target name"},
      {{"--dep-phony=yes"}, "--dep-phony", "takes no value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    Settings settings;
    std::optional<OptionError> error = takeLongOptions(args, settings);
    ASSERT_TRUE(error) << testing::PrintToString(c.args);
    EXPECT_EQ(error->option, c.option);
    EXPECT_EQ(error->reason, c.reason);
  }
}

TEST(LongOptions, ThatCannotStandWithTheCommandAreFoundOnceItIsAccepted) {
  // An option that, given, cannot stand with segment files.
  const LongOption table[] = {
      {"quiet", OptionValue::None, false, false, "", "", "", nullptr,
       [](const AcceptedCommand& c) -> std::string {
         return c.settings.quiet && !c.options.singleObjectFile ? "cannot stand with -O" : "";
       }},
  };
  host::FileSystem& fs = host::systemFileSystem();
  FileNames names;
  Settings quiet{{}, {}, true};
  Options segments;
  segments.singleObjectFile = false;
  EXPECT_FALSE(checkOptionsWithCommand({quiet, Options{}, names, fs}, table));
  EXPECT_FALSE(checkOptionsWithCommand({Settings{}, segments, names, fs}, table));
  std::optional<OptionError> error = checkOptionsWithCommand({quiet, segments, names, fs}, table);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->option, "--quiet");
  EXPECT_EQ(error->reason, "cannot stand with -O");
  EXPECT_FALSE(checkOptionsWithCommand({quiet, segments, names, fs}));  // --quiet stands with -O
}

TEST(LongOptions, HelpDescribesEveryOption) {
  std::string help;
  for (const std::string& line : optionHelpLines()) {
    EXPECT_LE(line.size(), 96u) << line;
    help += line + "\n";
  }
  for (const LongOption& option : kLongOptions) {
    std::string head = "  --" + std::string(option.name);
    if (option.value == OptionValue::Required) head += "=" + std::string(option.valueName);
    EXPECT_NE(help.find(head), std::string::npos) << head;
  }
  EXPECT_NE(help.find("  --  "), std::string::npos);
}

}  // namespace
}  // namespace asm180::analysis
