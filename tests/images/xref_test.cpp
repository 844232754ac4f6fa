// The cross-reference (--xref) of the real executable: one line per symbol of the symbol table,
// in its order, with the value, the definition and every use, at the lines of the user's own
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

// Definitions and uses in the source, in included files and in macro expansions.
TEST(CrossReference, NamesTheLinesOfTheUsersFiles) {
  TempDir dir;
  writeFile(dir.file("main.asm"),
            "define(`LOADA', `LD A,$1')dnl\n"    // 1
            "define(`STORE', `LD ($1),A')dnl\n"  // 2
            "include(defs.inc)dnl\n"             // 3
            "        .ORG 100H\n"                // 4
            "START:  LOADA(COUNT)\n"             // 5  COUNT in a macro's argument
            "        STORE(BUF)\n"               // 6
            "        LD HL,BUF+BUF\n"            // 7  twice on one line: one place
            "        JP NEXT\n"                  // 8  used before it is defined
            "include(sub.inc)dnl\n"              // 9
            "NEXT:   JP START\n"                 // 10
            "        .SET N,1\n"                 // 11
            "        .SET N,N+1\n"               // 12 defined again: a use, not a definition
            "UNUSED: NOP\n"                      // 13
            "BUF:    .DS 2\n");                  // 14
  writeFile(dir.file("defs.inc"),
            "        .EQU COUNT,5\n"     // 1
            "LIMIT:  .CEQU COUNT*2\n");  // 2
  writeFile(dir.file("sub.inc"),
            "SHOW:   LD A,LIMIT\n"    // 1
            "        LOADA(COUNT)\n"  // 2  a macro called in an included file
            "        RET\n");         // 3
  RunResult r = runAsm180(dir.path(), {"--quiet", "--xref", "main"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("main.xrf")),
            "BUF      0114 main.asm:14 main.asm:6 main.asm:7\n"
            "COUNT    0005 defs.inc:1 defs.inc:2 main.asm:5 sub.inc:2\n"
            "LIMIT    000A defs.inc:2 sub.inc:1\n"
            "N        0002 main.asm:11 main.asm:12\n"
            "NEXT     0110 main.asm:10 main.asm:8\n"
            "SHOW     010B sub.inc:1 unused\n"
            "START    0100 main.asm:5 main.asm:10\n"
            "UNUSED   0113 main.asm:13 unused\n");
}

// Without the macro phase the lines are those of the source itself.
TEST(CrossReference, OfASourceWithoutTheMacroPhase) {
  TempDir dir;
  writeFile(dir.file("prog.asm"),
            "LOOP: DJNZ LOOP\n"
            " .DB \"two\nlines\"\n"  // a string over a line end takes two lines
            " JR LOOP\n"
            " .END LOOP\n");
  RunResult r = runAsm180(dir.path(), {"--quiet", "-M1", "--xref", "prog"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("prog.xrf")),
            "LOOP     0000 prog.asm:1 prog.asm:1 prog.asm:4 prog.asm:5\n");
}

TEST(CrossReference, IsNamedAfterTheListing) {
  struct Case {
    std::string source;
    std::vector<std::string> args;
    std::string xref;
  } cases[] = {
      {"prog.asm", {"--xref", "prog"}, "prog.xrf"},
      {"PROG.ASM", {"--xref", "PROG"}, "PROG.XRF"},
      {"prog.asm", {"--xref", "+Pout:", "prog"}, "out/prog.xrf"},
      {"prog.asm", {"--xref", "-L", "prog"}, "prog.xrf"},  // also without the listing
      {"prog.asm", {"--xref=out/refs.txt", "prog"}, "out/refs.txt"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    writeFile(dir.file(c.source), "X: NOP\n");
    RunResult r = runAsm180(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << r.out << r.err;
    EXPECT_EQ(readFile(dir.file(c.xref)), "X        0000 " + c.source + ":1 unused\n") << c.args[1];
  }
}

TEST(CrossReference, BadUseStopsTheRunAndNothingIsLost) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--xref", "-A"}, "asm180: --xref: needs the assembler, which -A turns off\n"},
      {{"--xref=prog.obj"}, "asm180: --xref: 'prog.obj' is also the object file\n"},
      {{"--xref=prog.asm"}, "asm180: --xref: 'prog.asm' is the source file\n"},
      {{"--xref=."}, "asm180: --xref: '.' is a directory\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), " NOP\n");
    writeFile(dir.file("prog.xrf"), "old");
    std::vector<std::string> args = c.args;
    args.push_back("prog");
    RunResult r = runAsm180(dir.path(), args);
    EXPECT_EQ(r.status, 2) << c.args[0] << r.out;
    EXPECT_EQ(r.err, c.err + "Try 'asm180 --help'.\n") << c.args[0];
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"prog.asm", "prog.xrf"}));
    EXPECT_EQ(readFile(dir.file("prog.xrf")), "old");
  }
}

}  // namespace
}  // namespace asm180::test
