// Source and include files through the input stack: chunks, end markers, the three file slots,
// missing files and the names files are opened under.
#include <gtest/gtest.h>

#include "logging_fs.h"
#include "macro/macro.h"
#include "macro_run.h"

namespace asm180::test {
namespace {

// Numbers the lines so that a block that is lost, repeated or out of order shows up in a
// comparison. A count of 0 gives an empty text.
std::string lines(const std::string& tag, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += tag + " line " + std::to_string(i) + "\n";
  return text;
}

// PROG.ASM, a.inc and b.inc fill the three slots, so opening c.inc takes the one held by PROG.ASM.
// When the main file is needed again, it is opened a second time and read on from where its first
// chunk ended.
TEST(MacroInput, FourNestedIncludesShareThreeSlots) {
  TempDir dir;
  // The file names below are relative and rely on this directory. Locals are destroyed in reverse
  // order, so cd goes first, while dir still exists.
  ChangeDir cd(dir.path());
  // The main file is longer than one chunk, so it must be read again after the includes.
  std::string mainHead = "include(a.inc)\n";
  std::string mainTail = lines("main", 400);
  // Checked as a precondition: a main file that fits in one chunk would need no second read, and
  // the reopening would go untested.
  ASSERT_GT(mainHead.size() + mainTail.size(), 4096u);
  writeFile("PROG.ASM", mainHead + mainTail);
  writeFile("a.inc", "a1\ninclude(b.inc)a2\n");
  writeFile("b.inc", "b1\ninclude(c.inc)b2\n");
  writeFile("c.inc", lines("c", 3));
  LoggingHost host;
  auto result = macro::runMacroPreprocessor(host.host, "PROG.ASM", "PROG.MAC");
  EXPECT_FALSE(result.messagesReported);
  // The empty line after "a2" is the line feed that follows include(a.inc) in the main file. It is
  // read when a.inc has ended.
  EXPECT_EQ(readFile("PROG.MAC"), "a1\nb1\n" + lines("c", 3) + "b2\na2\n\n" + mainTail + "\x1a");
  // PROG.ASM is the one name listed twice. The include files fit in a chunk and are opened once.
  EXPECT_EQ(host.fs.opened,
            (std::vector<std::string>{"PROG.ASM", "a.inc", "b.inc", "c.inc", "PROG.ASM"}));
  // The offset is what had been read before the slot was given up, not what had been expanded: the
  // include stands in the first 15 bytes, but 4096 were already buffered.
  EXPECT_EQ(host.fs.seeks, (std::vector<std::string>{"PROG.ASM@4096"}));
  EXPECT_LE(host.fs.mostOpenReadFiles, 3);
  EXPECT_EQ(host.fs.openReadFiles, 0);
  // A line is printed on coming back to a file, not on entering it. c.inc includes nothing, so it
  // has no line.
  EXPECT_EQ(host.console.out,
            "Active source file -> b.inc\nActive source file -> a.inc\n"
            "Active source file -> PROG.ASM\n");
}

// Input is read in chunks of 4096 bytes, and byte 26 ends the chunk it stands in. Whether it also
// ends the file depends on whether another chunk follows.
TEST(MacroInput, ChunkEdgesAndEndMarkers) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  std::string full;
  // 1024 lines of four bytes are exactly 4096. The first case doubles this to 8192, so the file
  // has no short last chunk to show where it ends.
  for (int i = 0; i < 1024; ++i) full += "abc\n";
  // In the second case ten letters, byte 26 and 4085 more letters fill one chunk. Those 4085 are
  // skipped, and "tail" is read from the next. In the third, the literal is split after \x1a
  // because d, e and f are hex digits and would be taken into the escape. In the last, 4094 blanks
  // leave room for "de", so the name define continues in the second chunk.
  std::vector<Case> cases = {
      {"a length that is a multiple of 4096", full + full, full + full},
      {"byte 26 in a full chunk skips the rest of that chunk",
       std::string(10, 'a') + "\x1a" + std::string(4096 - 11, 'b') + "tail",
       std::string(10, 'a') + "tail"},
      {"byte 26 in the last chunk ends the file",
       "abc\x1a"
       "def",
       "abc"},
      {"an empty file", "", ""},
      {"a token across a chunk edge", std::string(4094, ' ') + "define(q,ok)q",
       std::string(4094, ' ') + "ok"},
  };
  for (const auto& c : cases) {
    MacroRun run = runMacro(c.input);
    EXPECT_EQ(run.output.size(), c.output.size()) << c.what;
    // The texts are compared inside EXPECT_TRUE so that a failure does not print thousands of
    // bytes. The size check before it gives a first hint of what differs.
    EXPECT_TRUE(run.output == c.output) << c.what;
    EXPECT_TRUE(run.endsWith26) << c.what;
  }
}

TEST(MacroInput, MissingFiles) {
  // The failed include yields no text and the run goes on. Its note is placed under the line being
  // built, here the one with y, at column 1 because nothing had been written to that line yet.
  MacroRun run = runMacro("x\ninclude(nothere.inc)y\n");
  EXPECT_EQ(run.output, "x\ny\r\n^source file not found\n");
  // The line about the active file appears although no file was entered.
  EXPECT_EQ(run.console, "source file not foundcolumn=    1\nActive source file -> PROG.ASM\n");
  EXPECT_TRUE(run.result.messagesReported);

  // sinclude differs from include in that a missing file leaves no note and does not set
  // messagesReported.
  run = runMacro("sinclude(nothere.inc)y\n");
  EXPECT_EQ(run.output, "y\n");
  EXPECT_EQ(run.console, "Active source file -> PROG.ASM\n");
  EXPECT_FALSE(run.result.messagesReported);

  // An empty name and an absent argument are both treated as a file that was not found. Neither
  // call writes any text, so both notes point at column 1.
  run = runMacro("include()include\n");
  EXPECT_EQ(run.output, "\r\n^source file not found\r\n^source file not found\n");

  // A missing main file is reported on the console only.
  TempDir dir;
  ChangeDir cd(dir.path());
  TestHost host;
  // A missing main file does not throw. The run ends normally with the flag set, and the output
  // file is still created with byte 26 as its whole content.
  auto result = macro::runMacroPreprocessor(host.host, "NONE.ASM", "NONE.MAC");
  EXPECT_TRUE(result.messagesReported);
  EXPECT_EQ(host.console.out, "source file not foundcolumn=    0\n");
  EXPECT_EQ(readFile("NONE.MAC"), "\x1a");
}

TEST(MacroInput, IncludeNamesFollowTheHost) {
  // The first four spellings lead to the same file: backslash, slash, a device name of several
  // letters taken as a directory, and upper case. The names with a backslash or slash in the first
  // two calls are quoted, which makes no difference to the lookup.
  MacroRun run = runMacro(
      "include(`sub\\one.inc')include(`sub/one.inc')include(sub:one.inc)include(sub/ONE.INC)"
      "include(Two.Inc)\n",
      {{"sub/one.inc", "1"}, {"two.inc", "2"}});
  EXPECT_EQ(run.output, "11112\n");
  // One line for each of the five includes, printed on the way back to the main file.
  EXPECT_EQ(run.console, std::string() +
                             "Active source file -> PROG.ASM\nActive source file -> PROG.ASM\n"
                             "Active source file -> PROG.ASM\nActive source file -> PROG.ASM\n"
                             "Active source file -> PROG.ASM\n");
}

// Found by fuzzing (there the output was named fuzz.mac): a source that includes its own
// macro output after the output has grown past a few blocks.
const char kIncludesItsOutputData[] =
    "dumpdef(`\xff\xffn'~|dumpdef(i147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(21474836"
    "48) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def("
    "noth iner() iner(12a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "48364i)n7 er(2147483648"
    ") iq\xeb\xff\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|duner(-$10) rnie($ff) iner(12"
    "aner( 5 ) iner(+7%) iner(-$10) rnie($ffbiner(12a) in\xff\xffU\x0by>\x08`erggggggggggggg"
    "gggggggggggggggggggggIR',`.db\x09$1,$2')dnl\n"
    "include(`PROG.MAC')dnl\n"
    "\x09.org\x09" "100h\n"
    "start:\x09ld(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00"
    "\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner() in(214"
    "7iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00"
    "\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner($)inef\n"
    "mpdumpa,-)def(noth iner() iner(12a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) i"
    "ner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|duner(-$10) rni"
    "e($ff) iner(12aner( 5 ) iner(+7%) iner(-$10) rnie($ffbiner(12a) iner(2147iq\xcb\x0c\xec"
    "\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne("
    "`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner() iner(12a) iner(2147iq\xcb\x0c\xec\xff"
    "\x7f\x00\x00" "4836ner( 5 ) iner(+7) iner(-$10) rnie($ff) ine12(erran( 5 ) iner(+7%) in"
    "er(-$10) rnie($ffbiner(12a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147"
    "483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinednie($ff"
    "biner(12a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00"
    "\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner() in"
    "er(12\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00" "a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xeb"
    "\xff\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|duner(-$10) rnie($ff) iner(12aner( 5 "
    ") iner(+7%) iner(-$10) rnie($ffbiner(12a) in\xff\xffU\x0by>\x08`erggggggggggggggggggggg"
    "gggggggggggggIR',`.db\x09$1,$2')dnl\n"
    "include(`PROG.MAC')dnl\n"
    "\x09.org\x09" "100h\n"
    "start:\x09ld(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00"
    "\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner() in(214"
    "7iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00"
    "\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner($)inef\n"
    "mpdumpa,-)def(noth iner() iner(12a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) i"
    "ner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|duner(-$10) rni"
    "e($ff) iner(12aner( 5 ) iner(+7%) iner(-$10) rnie($ffbiner(12a) iner(2147iq\xcb\x0c\xec"
    "\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne("
    "`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner() iner(12a) iner(2147iq\xcb\x0c\xec\xff"
    "\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne(`\xff"
    "\xffn'~|dumpdef(nothinedumpa,-)def(noth iner($)inef\n"
    "mpdef(nothinedumpa,-r(12a) iner(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "4836ner( 5 ) iner("
    "+7) iner(-$10) rnie($ff) ine12(erran( 5 ) iner(+7%) iner(-$10) rnie($ffbiner(12a) iner("
    "2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00"
    "\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinednie($ffbiner(12a) iner(2147iq\xcb\x0c\xec"
    "\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00\x00\x00\x00\x00\x00,\x04 ne("
    "`\xff\xffn'~|dumpdef(nothinedumpa,-)def(noth iner() iner(12\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00" "a) iner(2147iq\xcb\x0c"
    "\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xeb\xff\x00\x00\x00\x00\x00\x00,\x04"
    " ne(`\xff\xffn'~|duner(-$10) rnie($ff) iner(12aner( 5 ) iner(+7%) iner(-$10) rnie($ffbi"
    "ner(12a) in\xff\xffU\x0by>\x08`erggggggggggggggggggggggggggggggggggIR',`.db\x09$1,$2')d"
    "nl\n"
    "include(`PROG.MAC')dnl\n"
    "\x09.org\x09" "100h\n"
    "start:\x09ld(2147iq\xcb\x0c\xec\xff\x7f\x00\x00" "483647) iner(2147483648) iq\xec\x00\x00"
    "\x00\x00\x00\x00\x00,\x04 ne(`\xff\xffn'~|dumpdef(nothinedumpa,-)def(no)def(noth iner($"
    ")inef\n"
    "\n";

TEST(MacroInput, TheMacroOutputIsNeverReadWhileItIsWritten) {
  // Read while it grows, the output would give back its own expansion without end. It is
  // written to a temporary file instead: an include of its name reads the file of that name
  // from before the run, which the output may then not replace.
  const std::string sources[] = {
      lines("text", 1000) + "include(PROG.MAC)\n",
      std::string(kIncludesItsOutputData, sizeof kIncludesItsOutputData - 1),
  };
  // The first source writes 13890 bytes before its include, so more than three blocks of 4096
  // precede it. The second holds zero bytes, so it is built with an explicit length. The
  // subtracted 1 leaves out the terminator of the literal.
  for (const std::string& source : sources) {
    // Decides whether a file with the output's name exists before the run, and with it which of
    // the two endings below is the right one.
    for (bool earlier : {false, true}) {
      TempDir dir;
      ChangeDir cd(dir.path());
      writeFile("PROG.ASM", source);
      if (earlier) writeFile("PROG.MAC", "earlier\n");
      TestHost host;
      // Should the output ever be read while it grows, the run ends at this size.
      host.fs.writeLimit["PROG.MAC"] = size_t{1} << 20;
      // Without an earlier PROG.MAC the include finds nothing, a message is given and the output
      // is completed. With one, its old text is read, and the run must end in a FatalError when
      // the output would replace a file that served as input.
      try {
        macro::runMacroPreprocessor(host.host, "PROG.ASM", "PROG.MAC");
        // Reached only when nothing was thrown, which is a failure if the earlier file existed.
        EXPECT_FALSE(earlier) << "no fatal error";
        EXPECT_NE(host.console.out.find("source file not found"), std::string::npos);
        EXPECT_EQ(readFile("PROG.MAC").back(), '\x1a');
      } catch (const host::FatalError& e) {
        EXPECT_TRUE(earlier) << e.what();
        EXPECT_STREQ(e.what(), "output file PROG.MAC would overwrite the included file PROG.MAC");
        // The refused run must leave the old file as it was.
        EXPECT_EQ(readFile("PROG.MAC"), "earlier\n");
      }
      // Both endings leave PROG.ASM and PROG.MAC and nothing else, so the temporary file must be
      // gone after a fatal error too.
      EXPECT_EQ(listDir(".").size(), 2u);
    }
  }
}

TEST(MacroInput, IncludeInsideAMacroBody) {
  // The body becomes include(x.inc)+ once $1 is replaced. The file's text, with its line feed,
  // comes before the rest of the body, which puts the "+" on the next line.
  MacroRun run = runMacro("define(inc,`include($1)+')inc(x.inc) after\n", {{"x.inc", "X\n"}});
  EXPECT_EQ(run.output, "X\n+ after\n");
  // Returning to a body, not to a file, prints nothing.
  EXPECT_EQ(run.console, "");
}

}  // namespace
}  // namespace asm180::test
