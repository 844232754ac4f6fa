// The macro output file and the notes written into it.
#include <gtest/gtest.h>

#include "logging_fs.h"
#include "macro/macro.h"
#include "macro_run.h"

namespace asm180::test {
namespace {

// The column is padded to five places, so column 10 gives "column=   10". A line of 120 characters
// or more would be cut silently by snprintf.
std::string consoleLine(const char* message, int column) {
  char text[120];
  std::snprintf(text, sizeof text, "%scolumn=%5d\n", message, column);
  return text;
}

TEST(MacroOutputFile, SixteenDiagnosticsBeforeOneLineEnd) {
  MacroRun run = runMacro(std::string(16, '\x01') + "\nnext\n");
  std::string console, notes;
  for (int column = 1; column <= 16; ++column)
    console += consoleLine("illegal character found in source--blank substituted", column);
  // Fifteen notes: the fifteenth place holds the sixteenth diagnostic.
  for (int column : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16})
    notes += "\r\n" + std::string(column - 1, ' ') +
             "^illegal character found in source--blank substituted";
  EXPECT_EQ(run.console, console);
  // Each bad byte leaves a blank. The notes go in before the line's own "\n", each opening with
  // "\r\n" and indented by column - 1, which puts the caret under its blank.
  EXPECT_EQ(run.output, std::string(16, ' ') + notes + "\nnext\n");
}

// Columns count output, not source: "abcdefgh" and a blank take nine places, so the byte \x02
// stands in column 10. The byte \x03 has no line end after it, so its message reaches the console
// but no note is written.
TEST(MacroOutputFile, NotesStandUnderTheirLineAndTheLastLineKeepsNone) {
  MacroRun run = runMacro("define(long,`abcdefgh')long \x02x\nok\x03");
  EXPECT_EQ(run.output,
            "abcdefgh  x\r\n         ^illegal character found in source--blank substituted\nok ");
  EXPECT_EQ(run.console,
            consoleLine("illegal character found in source--blank substituted", 10) +
                consoleLine("illegal character found in source--blank substituted", 3));
}

TEST(MacroOutputFile, ANoteBeyondColumn255StandsInColumn255) {
  // The console still tells the column; the note keeps its column in a byte.
  MacroRun run = runMacro(std::string(300, 'x') + "\x01\n");
  EXPECT_EQ(run.console,
            consoleLine("illegal character found in source--blank substituted", 301));
  EXPECT_EQ(run.output, std::string(300, 'x') + " \r\n" + std::string(254, ' ') +
                            "^illegal character found in source--blank substituted\n");
}

// The line end is consumed while the arguments of f are collected, and that writes the pending
// note. The expansion "<y>" comes out only after the closing parenthesis, hence behind the note.
TEST(MacroOutputFile, NoteForALineEndReadInsideAnArgumentListComesFirst) {
  MacroRun run = runMacro(
      "define(f,<$1>)\x04"
      "f(\n y)\n");
  EXPECT_EQ(run.output, " \r\n^illegal character found in source--blank substituted<y>\n");
}

TEST(MacroOutputFile, WrittenInBlocksOf4095Bytes) {
  TempDir dir;
  ChangeDir cd(dir.path());
  std::string text;
  while (text.size() < 10000) text += "\tdb 1,2,3\n";
  text.resize(10000);
  writeFile("PROG.ASM", text);
  LoggingHost host;
  macro::runMacroPreprocessor(host.host, "PROG.ASM", "PROG.MAC");
  // The text and the final byte 26 make 10001 bytes: two blocks of 4095 leave 1811.
  EXPECT_EQ(host.fs.writes, (std::vector<size_t>{4095, 4095, 1811}));
  EXPECT_TRUE(readFile("PROG.MAC") == text + "\x1a");
}

// An empty source still gives a file of one byte, which runMacro takes off and reports as
// endsWith26.
TEST(MacroOutputFile, AlwaysEndsWithByte26) {
  MacroRun run = runMacro("");
  EXPECT_TRUE(run.endsWith26);
  EXPECT_EQ(run.output, "");
}

TEST(MacroOutputFile, AFullDiskIsFatalAndTheOutputBeforeStays) {
  // The assembler must never read an output cut short: the run stops at the first short
  // write, and the file of the output's name from before the run stays as it was.
  TempDir dir;
  ChangeDir cd(dir.path());
  // The text must exceed two blocks of 4095: the first fits the limit of 5000, the second does
  // not. The run thus stops before it reads the bad byte at the end, which is why the console
  // stays empty.
  std::string text(9000, '+');
  for (size_t i = 100; i < text.size(); i += 100) text[i] = '\n';
  writeFile("PROG.ASM", text + "\x01\n");
  writeFile("PROG.MAC", "earlier\n");
  TestHost host;
  host.fs.writeLimit["PROG.MAC"] = 5000;
  try {
    macro::runMacroPreprocessor(host.host, "PROG.ASM", "PROG.MAC");
    ADD_FAILURE() << "no fatal error";
  } catch (const host::FatalError& e) {
    EXPECT_STREQ(e.what(), "PROG.MAC: No space left on device");
  }
  EXPECT_EQ(readFile("PROG.MAC"), "earlier\n");
  // No partly written file may be left beside the two either.
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"PROG.ASM", "PROG.MAC"}));
  EXPECT_EQ(host.console.out, "");
}

// A failed create is an ordinary message with column 0, not a fatal error, unlike the full disk
// above.
TEST(MacroOutputFile, AnOutputThatCannotBeCreated) {
  TempDir dir;
  ChangeDir cd(dir.path());
  writeFile("PROG.ASM", "x\x01y\n");
  TestHost host;
  host.fs.cannotCreate.push_back("PROG.MAC");
  auto result = macro::runMacroPreprocessor(host.host, "PROG.ASM", "PROG.MAC");
  EXPECT_TRUE(result.messagesReported);
  EXPECT_FALSE(fileExists("PROG.MAC"));
  // The run reads on to the end of its input.
  EXPECT_EQ(host.console.out,
            consoleLine("can not open macro output file", 0) +
                consoleLine("illegal character found in source--blank substituted", 2));
}

// The two names differ as text but mean one file, so comparing the strings would not be enough to
// protect it.
TEST(MacroOutputFile, NeverReplacesTheSource) {
  TempDir dir;
  ChangeDir cd(dir.path());
  writeFile("prog.mac", "keep\n");
  TestHost host;
  EXPECT_THROW(macro::runMacroPreprocessor(host.host, "prog.mac", "./prog.mac"), host::FatalError);
  EXPECT_EQ(readFile("prog.mac"), "keep\n");
}

}  // namespace
}  // namespace asm180::test
