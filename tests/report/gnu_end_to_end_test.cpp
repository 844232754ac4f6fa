// The executable with --diagnostics=gnu: every diagnostic at its place in the user's own
// files, in the form editors and build logs read, and the options that go with it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace asm180 {
namespace {

using test::runAsm180;
using test::TempDir;

struct Files {
  std::vector<std::pair<std::string, std::string>> files;  // prog.asm first
};

test::RunResult runIn(const TempDir& dir, const Files& f, std::vector<std::string> args) {
  for (const auto& [name, text] : f.files) test::writeFile(dir.file(name), text);
  return runAsm180(dir.path(), args);
}

// Sources and the exact standard error each gives: FILE, LINE, COLUMN, SEVERITY and the
// chains of includes and macros.
TEST(GnuDiagnostics, StandAtTheirPlaceInTheUsersFiles) {
  const std::string defines =
      "define(`LOADA', `ld a,$1')dnl\n"
      "define(`NOP2', `nop')dnl\n"
      "define(`PAIR', `ld $1,$2\n"
      "        ld a,$3')dnl\n";
  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> args;
    std::string err;
    int status = 1;
  } cases[] = {
      {"in the source, in both passes",
       {{{"prog.asm", "        ORG 100H\n        jp NOWHERE\n"}}},
       {},
       "prog.asm:1:11: error: undefined opcode\n"
       "prog.asm:1:11: note: did you mean '.ORG'?\n"
       "prog.asm:2:12: error: undefined symbol on second pass\n"},
      // Both fail the run; the classic form's letters E and W choose the listing's banners.
      {"an error and a warning of the classic form",
       {{{"prog.asm", "        .ORG LATER\nLATER:  nop\n        ld a,300\n"}}},
       {},
       "prog.asm:1:19: error: origin expr must be evaluateable on first pass\n"
       "prog.asm:3:17: error: expression must be in range -128 to 255\n"},
      {"in a file included two levels deep, and on a line after an include",
       {{{"prog.asm", "        nop\n        include(a.asm)\n  nop\n        ld a,(ix+200)\n"},
         {"a.asm", "  nop\n  nop\n  nop\n  include(b.asm)\n  DW 1\n"},
         {"b.asm", "  nop\n  nop\n  ld a,300\n"}}},
       {},
       "In file included from a.asm:4,\n"
       "                 from prog.asm:2:\n"
       "b.asm:3:11: error: expression must be in range -128 to 255\n"
       "In file included from prog.asm:2:\n"
       "a.asm:5:4: error: undefined opcode\n"
       "a.asm:5:4: note: did you mean '.DW'?\n"
       "prog.asm:4:21: error: expression must be in range -128 to +127\n"},
      {"in text copied after a macro call on the same line",
       {{{"prog.asm", defines + "        NOP2 ORG 5\n"}}},
       {},
       // "        nop ORG 5": the G of ORG, column 15 of the output, is column 16 here.
       "prog.asm:5:16: error: unnecessary expressions\n"},
      {"inside a macro's expansion, and inside a call over two lines",
       {{{"prog.asm", defines + "        LOADA(300)\n        PAIR(hl,\n             1, 400)\n"}}},
       {},
       "prog.asm:5:9: error: expression must be in range -128 to 255\n"
       "prog.asm:1:1: note: in expansion of macro 'LOADA'\n"
       "prog.asm:6:9: error: expression must be in range -128 to 255\n"
       "prog.asm:3:1: note: in expansion of macro 'PAIR'\n"},
      // Where the same warning on a value known in pass 1 would stand: at the token after
      // the operand. The classic console shows them with column 0, the listing no caret.
      {"range warnings on values that only the second pass knows",
       {{{"prog.asm",
          "        ld a,(ix+DIS)\n        ld a,VAL\n        jr FAR\n        bit BN,(ix+DIS)\n"
          "DIS:    .CEQU 200\nVAL:    .CEQU 300\nFAR:    .CEQU 1000H\nBN:     .CEQU 9\n"}}},
       {},
       "prog.asm:1:21: error: expression must be in range -128 to +127\n"
       "prog.asm:2:17: error: expression must be in range -128 to 255\n"
       "prog.asm:3:15: error: expression must be in range -128 to +127\n"
       "prog.asm:4:23: error: expression must be in range -128 to +127\n"
       "prog.asm:4:15: error: expression out of range\n"},
      {"with the macro phase off",
       {{{"prog.asm", "  nop\n        DB 1\n"}}},
       {"-M1"},
       "prog.asm:2:10: error: undefined opcode\n"
       "prog.asm:2:10: note: did you mean '.DB'?\n"},
      {"a message of the macro phase: an open quote in an included file",
       {{{"prog.asm", "  nop\n  include(q.inc)\n"}, {"q.inc", "  nop\n  `abc\n"}}},
       {},
       // The assembler then reads "  abc" where the quote began.
       "In file included from prog.asm:2:\n"
       "q.inc:2:3: error: no end of string found or too long( > 4096 chars )\n"
       "q.inc:2:3: error: undefined opcode\n"
       "q.inc:2:3: note: did you mean 'ADC'?\n"},
      // A string over a line end takes two lines of the file: the lines after it count both.
      {"after a string over a line end, in both passes",
       {{{"prog.asm", "        .DB \"ab\ncd\", 1\n        ld a,(ix+200)\n        jp NOWHERE\n"}}},
       {},
       "prog.asm:3:21: error: expression must be in range -128 to +127\n"
       "prog.asm:4:12: error: undefined symbol on second pass\n"},
      {"after a string over a line end, with the macro phase off",
       {{{"prog.asm", "        .DB \"ab\ncd\", 1\n        ld a,(ix+200)\n        jp NOWHERE\n"}}},
       {"-M1"},
       "prog.asm:3:21: error: expression must be in range -128 to +127\n"
       "prog.asm:4:12: error: undefined symbol on second pass\n"},
      {"the notes a macro message writes into the output stand at the message",
       {{{"prog.asm", "  nop \x01\n  nop\n"}}},
       {},
       "prog.asm:1:7: error: illegal character found in source--blank substituted\n"
       "prog.asm:1:7: error: undefined opcode\n"},
      {"\"$\" where a number was expected, with the word for the location counter",
       {{{"prog.asm", "        .ORG 100H\n        LD HL,$+3\n"}}},
       {},
       "prog.asm:2:15: error: missing hexadecimal digit after $\n"
       "prog.asm:2:15: note: the location counter is '*'\n"},
      {"on a last line without a line end, where it stands on a line that ends",
       {{{"prog.asm", "        .DB (5\n        .DB (5"}}},
       {},
       "prog.asm:1:15: error: unmatched parenthesis\n"
       "prog.asm:2:15: error: unmatched parenthesis\n"},
      {"on a last line without a line end, with the macro phase off",
       {{{"prog.asm", "        .DB (5\n        .DB (5"}}},
       {"-M1"},
       "prog.asm:1:15: error: unmatched parenthesis\n"
       "prog.asm:2:15: error: unmatched parenthesis\n"},
      {"the driver's own",
       {{{"prog.asm", "  nop\n"}}},
       {"+X", "prog"},
       "asm180: error: invalid switch option\n"
       "asm180: error: no source file given\n",
       2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {"--diagnostics=gnu"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.args.empty() || c.args.back() != "prog") args.push_back("prog");
    test::RunResult r = runIn(dir, c.files, args);
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    // The classic lines of the diagnostics are not written.
    EXPECT_EQ(r.out.find(" ***** "), std::string::npos) << c.what;
    EXPECT_EQ(r.out.find("column="), std::string::npos) << c.what;
  }
}

TEST(GnuDiagnostics, AreTheSameWhateverTheLinesEndWith) {
  // No dnl: it drops up to a line feed, which a file of CR line ends has none of.
  const std::string source =
      "define(`LOADA', `ld a,$1')\n"
      "        nop\n"
      "        LOADA(300) ; load\n"
      "        DB 1\n";
  const std::string expected =
      "prog.asm:3:9: error: expression must be in range -128 to 255\n"
      "prog.asm:1:1: note: in expansion of macro 'LOADA'\n"
      "prog.asm:4:10: error: undefined opcode\n"
      "prog.asm:4:10: note: did you mean '.DB'?\n";
  for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
    std::string text;
    for (char c : source) text += c == '\n' ? std::string(lineEnd) : std::string(1, c);
    TempDir dir;
    test::RunResult r = runIn(dir, {{{"prog.asm", text}}}, {"--diagnostics=gnu", "prog"});
    EXPECT_EQ(r.err, expected) << testing::PrintToString(lineEnd);
  }
}

// Tabs and a wide character before the columns: display columns move every one of them, the
// notes' too; the classic form keeps its own.
TEST(GnuDiagnostics, CountColumnsInBytesOrAsTheLineIsDisplayed) {
  const Files files{
      {{"prog.asm",
        "\tdefine(`LOADA', `ld a,$1')dnl\n"
        "\tLOADA(300)\n"
        "\tORG\t5\n"
        "\t.DB\t\"\xe6\x97\xa5\xe6\x9c\xac\", 1 ORG\n"}}};  // 日本: 6 bytes, 4 columns
  const std::string bytes =
      "prog.asm:2:2: error: expression must be in range -128 to 255\n"
      "prog.asm:1:2: note: in expansion of macro 'LOADA'\n"
      "prog.asm:3:4: error: undefined opcode\n"
      "prog.asm:3:4: note: did you mean '.ORG'?\n"
      "prog.asm:4:20: error: improperly formed expression--operator expected\n";
  const std::string display =
      "prog.asm:2:9: error: expression must be in range -128 to 255\n"
      "prog.asm:1:9: note: in expansion of macro 'LOADA'\n"
      "prog.asm:3:11: error: undefined opcode\n"
      "prog.asm:3:11: note: did you mean '.ORG'?\n"
      "prog.asm:4:29: error: improperly formed expression--operator expected\n";
  const std::string classic =
      " ***** expression must be in range -128 to 255 in line      1,column= 11\n"
      " ***** undefined opcode in line      2,column=  4\n"
      " ***** improperly formed expression--operator expected in line      3,column= 20\n"
      "     3 Errors detected\n";
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"--diagnostics=gnu"}, "     3 Errors detected\n", bytes},
      {{"--diagnostics=gnu", "--diagnostics-column-unit=byte"}, "     3 Errors detected\n", bytes},
      {{"--diagnostics=gnu", "--diagnostics-column-unit", "display"},
       "     3 Errors detected\n",
       display},
      {{"--diagnostics-column-unit=display"}, classic, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--quiet", "prog"});
    test::RunResult r = runIn(dir, files, args);
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.status, 1);
  }
}

TEST(GnuDiagnostics, LeaveBannerProgressAndSummaryOnStandardOutput) {
  TempDir dir;
  test::RunResult r =
      runIn(dir, {{{"prog.asm", "  .ORG LATER\nLATER: ORG 5\n"}}}, {"--diagnostics=gnu", "prog"});
  EXPECT_NE(r.out.find("Orvane(tm) 180z assembler."), std::string::npos);
  EXPECT_NE(r.out.find("start assembly\nsecond pass\n000002 lines assembled\n     2 Errors "
                       "detected\n"),
            std::string::npos)
      << r.out;
  // The listing is that of the classic form, with its two banners.
  const std::string listing = test::readFile(dir.file("prog.lst"));
  EXPECT_NE(listing.find("  ******  Error  ****** origin expr must be evaluateable on first pass"),
            std::string::npos);
  EXPECT_NE(listing.find("  *****  Warning  ***** undefined opcode"), std::string::npos);
}

TEST(QuietRuns, PrintNothingWithoutDiagnosticsAndOnlyThemAndTheCountOtherwise) {
  struct Case {
    std::vector<std::string> args;
    std::string source, out, err;
    int status;
  } cases[] = {
      {{"--quiet"}, "include(a.inc)\n  nop\n", "", "", 0},
      {{"--quiet"},
       "  ORG 5\n",
       " ***** undefined opcode in line      1,column=  5\n     1 Errors detected\n",
       "",
       1},
      {{"--quiet", "--diagnostics=gnu"},
       "  ORG 5\n",
       "     1 Errors detected\n",
       "prog.asm:1:5: error: undefined opcode\nprog.asm:1:5: note: did you mean '.ORG'?\n",
       1},
      // A message of the macro phase alone (on a last line without line end, which gets no
      // note) still shows the count of the assembler.
      {{"--quiet"},
       "  nop \x01",
       "illegal character found in source--blank substituted"
       "column=    7\n     0 Errors "
       "detected\n",
       "",
       1},
      {{"--quiet", "-A"}, "  nop\n", "", "", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::writeFile(dir.file("a.inc"), "  nop\n");
    std::vector<std::string> args = c.args;
    args.push_back("prog");
    test::RunResult r = runIn(dir, {{{"prog.asm", c.source}}}, args);
    EXPECT_EQ(r.out, c.out) << c.source;
    EXPECT_EQ(r.err, c.err) << c.source;
    EXPECT_EQ(r.status, c.status) << c.source;
  }
}

TEST(ColoredDiagnostics, AreGccsColoursAndOnlyWhenAsked) {
  const Files files{{{"prog.asm", "  ORG 5\n"}}};
  const std::string bold = "\33[01m\33[K", reset = "\33[m\33[K";
  TempDir dir;
  test::RunResult always = runIn(dir, files, {"--diagnostics=gnu", "--color=always", "prog"});
  EXPECT_EQ(always.err, bold + "prog.asm:1:5:" + reset + " \33[01;31m\33[Kerror: " + reset +
                            "undefined opcode\n" + bold + "prog.asm:1:5:" + reset +
                            " \33[01;36m\33[Knote: " + reset + "did you mean '" + bold + ".ORG" +
                            reset + "'?\n");
  // Standard error is no terminal here: auto gives none, and NO_COLOR changes nothing of that.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--color=auto"}, std::vector<std::string>{"--color=never"},
        std::vector<std::string>{}}) {
    args.insert(args.begin(), "--diagnostics=gnu");
    args.push_back("prog");
    EXPECT_EQ(runIn(dir, files, args).err.find('\33'), std::string::npos);
  }
}

TEST(LongOptionErrors, AreOneLineAndStopTheRunBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--diagnostics=xml", "prog"},
       "asm180: --diagnostics: invalid value 'xml'; expected classic or gnu\n"},
      {{"prog", "--color=sometimes"},
       "asm180: --color: invalid value 'sometimes'; expected auto, always or never\n"},
      {{"prog", "--diagnostics"},
       "asm180: --diagnostics: missing value; expected classic or gnu\n"},
      {{"--quiet=1", "prog"}, "asm180: --quiet: takes no value\n"},
      {{"--diagnostics-column-unit=char", "prog"},
       "asm180: --diagnostics-column-unit: invalid value 'char'; expected byte or display\n"},
      {{"--listing", "prog"}, "asm180: --listing: unknown option\n"},
      {{"--version", "prog"}, "asm180: --version: must be the only argument\n"},
      // Without a source named the options are still judged first: no prompt is shown.
      {{"--diagnostics=xml"},
       "asm180: --diagnostics: invalid value 'xml'; expected classic or gnu\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    test::writeFile(dir.file("prog.asm"), "  nop\n");
    test::RunResult r = runAsm180(dir.path(), c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err + "Try 'asm180 --help'.\n");
    EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"prog.asm"}) << c.err;
  }
}

TEST(LongOptions, ADoubleDashGivesTheRestToTheCommand) {
  TempDir dir;
  test::writeFile(dir.file("prog.asm"), "  nop\n");
  // After "--", "--quiet" is the command's, whose grammar takes it for a bad switch.
  test::RunResult r = runAsm180(dir.path(), {"--", "--quiet", "prog"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Orvane(tm) 180z assembler."), std::string::npos);
  EXPECT_NE(r.out.find("Einvalid switch option\n"), std::string::npos);
}

TEST(LongOptions, HelpListsThemAfterTheSwitches) {
  TempDir dir;
  test::RunResult r = runAsm180(dir.path(), {"--help"});
  EXPECT_EQ(r.status, 0);
  const size_t switches = r.out.find("  +-Wdd");
  const size_t options = r.out.find("  --diagnostics=FORM");
  ASSERT_NE(switches, std::string::npos);
  ASSERT_NE(options, std::string::npos);
  EXPECT_LT(switches, options);
  for (const char* option : {"--color=WHEN", "--diagnostics-column-unit=UNIT", "--quiet", "--help",
                             "--version", "  --  "})
    EXPECT_NE(r.out.find(option, switches), std::string::npos) << option;
}

}  // namespace
}  // namespace asm180
