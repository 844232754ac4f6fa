// The executable with the macro phase: source to object file, the macro output kept or
// removed, and the exit statuses the phase leads to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace asm180::test {
namespace {

const char* const kProgram =
    "define(`ldi16',`ld\t$1,$2')dnl\n"
    "define(`table',`.db\t$1,iner($1),iner(iner($1))')dnl\n"
    "macro(`PAIR',`.db\t$1,$2')dnl\n"
    "include(`defs.inc')dnl\n"
    "\t.org\t100h\n"
    "start:\tldi16(hl,data)\n"
    "\tldi16(de,VALUE)\n"
    "\tret\n"
    "data:\ttable(1)\n"
    "\ttable(10)\n"
    "\tPAIR 7, 8\n"
    "\t.end\n";

TEST(MacroEndToEnd, MacrosAndAnIncludeAssembleToTheObjectFile) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), kProgram);
  writeFile(dir.file("defs.inc"), "\t.equ\tVALUE,1234h\n");
  RunResult run = runAsm180(dir.path(), {"prog"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // ld hl,0107h; ld de,1234h; ret; the three data lines.
  EXPECT_EQ(readFile(dir.file("prog.obj")),
            ":0F010000210701113412C90102030A0B0C070871\r\n:00000001FF\r\n");
  EXPECT_FALSE(fileExists(dir.file("prog.mac")));
  EXPECT_NE(run.out.find("Active source file -> prog.asm\n"), std::string::npos);
}

TEST(MacroEndToEnd, WithoutAssemblyTheMacroOutputStays) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), kProgram);
  writeFile(dir.file("defs.inc"), "\t.equ\tVALUE,1234h\n");
  RunResult run = runAsm180(dir.path(), {"-A", "prog"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(readFile(dir.file("prog.mac")),
            "\t.equ\tVALUE,1234h\n"
            "\t.org\t100h\n"
            "start:\tld\thl,data\n"
            "\tld\tde,VALUE\n"
            "\tret\n"
            "data:\t.db\t1,2,3\n"
            "\t.db\t10,11,12\n"
            "\t.db\t7,8\r\n"
            "\t.end\n\x1a");
  EXPECT_FALSE(fileExists(dir.file("prog.obj")));
}

TEST(MacroEndToEnd, ExitStatuses) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> args;
    int status;
    const char* stderrText;
  };
  const std::vector<Case> cases = {
      {"a macro message", "eval(1)\n", {"-A", "prog"}, 1, ""},
      {"macroexit", "\tnop\nmacroexit\n\tnop\n", {"prog"}, 1, ""},
      {"a runaway macro",
       "define(a,`a ')a\n",
       {"prog"},
       2,
       "asm180: fatal: macro expansion nested more than 250000 texts deep; a macro probably "
       "calls itself before the end of its body\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), c.source);
    RunResult run = runAsm180(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.what << run.out << run.err;
    EXPECT_EQ(run.err, c.stderrText) << c.what;
    EXPECT_FALSE(fileExists(dir.file("prog.obj"))) << c.what;
  }
}

TEST(MacroEndToEnd, MacroexitKeepsTheOutputSoFar) {
  // Kept (assembly off), the output so far is written; as the assembler's intermediate input
  // it goes with the run, which ends before assembly.
  for (bool kept : {true, false}) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), "\tnop\nmacroexit\n\tnop\n");
    RunResult run = runAsm180(dir.path(), kept ? std::vector<std::string>{"-A", "prog"}
                                               : std::vector<std::string>{"prog"});
    EXPECT_EQ(run.status, 1);
    if (kept)
      EXPECT_EQ(readFile(dir.file("prog.mac")), "\tnop\n\x1a");
    else
      EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"prog.asm"});
    EXPECT_EQ(run.out.find("start assembly"), std::string::npos);
  }
}

TEST(MacroEndToEnd, TheMacroOutputNeverReplacesTheSource) {
  TempDir dir;
  const std::string source = "define(a,`nop')dnl\n\ta\n";
  writeFile(dir.file("prog.mac"), source);
  RunResult run = runAsm180(dir.path(), {"-A", "prog.mac"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "asm180: fatal: output file prog.mac would overwrite the source\n");
  EXPECT_EQ(readFile(dir.file("prog.mac")), source);
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"prog.mac"});
  // Assembled, the source prog.mac is read like any other: its macro output is a temporary.
  run = runAsm180(dir.path(), {"prog.mac"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(readFile(dir.file("prog.obj")), ":0100000000FF\r\n:00000001FF\r\n");
  EXPECT_EQ(readFile(dir.file("prog.mac")), source);
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"prog.lst", "prog.mac", "prog.obj"}));
}

// The console lines of the macro phase's messages.
std::string messageLines(const std::string& out) {
  std::string lines;
  for (size_t start = 0, end; start < out.size(); start = end + 1) {
    end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (line.find("column=") != std::string::npos) lines += line + "\n";
  }
  return lines;
}

// Messages a user met without a clue: each says what it is about, at its place, once.
TEST(MacroEndToEnd, MessagesSayWhatTheyAreAboutOnce) {
  const std::string longComment = std::string(5000, 'x');
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // prog.asm first
    std::string console;                                     // in the classic form
    std::string gnu;
    std::string output;  // prog.mac, without its byte 26; not checked when empty
  } cases[] = {
      {"a define cut short by the apostrophe of AF'",
       {{"prog.asm", "\tnop\n  define(`swap',`ex af,af'\n\tld a,b')\n\tswap\n"}},
       "more than two parameters in built-in define--rest ignoredcolumn=    3\n",
       "prog.asm:2:3: error: more than two parameters in built-in define--rest ignored\n",
       "\tnop\n  \r\n  ^more than two parameters in built-in define--rest ignored\n"
       "\tex af,af\n\tld a\n"},
      {"a comment line of 5000 bytes",
       {{"prog.asm", "\tnop\n\tnop ; " + longComment + "\n\tnop\n"}},
       "individual element or string too long( >4096 chars )column=    0\n",
       "prog.asm:2:6: error: individual element or string too long( >4096 chars )\n",
       "\tnop\n\tnop ; " + longComment.substr(0, 4093) +
           "\r\n^individual element or string too long( >4096 chars )\n\tnop\n"},
      {"a missing include file",
       {{"prog.asm", "\tnop\n  include(nosuch.inc)\n"}},
       "source file not foundcolumn=    3\n",
       "prog.asm:2:3: error: cannot find include file 'nosuch.inc'\n",
       ""},
      {"a missing include file named in an included file",
       {{"prog.asm", "include(sub.inc)\n"}, {"sub.inc", "\tnop\n include(lib/deeper.inc)\n"}},
       "source file not foundcolumn=    2\n",
       "In file included from prog.asm:1:\n"
       "sub.inc:2:2: error: cannot find include file 'lib/deeper.inc'\n",
       ""},
  };
  for (const Case& c : cases) {
    for (bool gnu : {false, true}) {
      TempDir dir;
      for (const auto& [name, text] : c.files) writeFile(dir.file(name), text);
      std::vector<std::string> args = {"-A", "prog"};
      if (gnu) args.insert(args.begin(), "--diagnostics=gnu");
      RunResult run = runAsm180(dir.path(), args);
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_EQ(messageLines(run.out), gnu ? "" : c.console) << c.what;
      EXPECT_EQ(run.err, gnu ? c.gnu : "") << c.what;
      if (!c.output.empty()) {
        EXPECT_EQ(readFile(dir.file("prog.mac")), c.output + "\x1a") << c.what;
      }
    }
  }
}

TEST(MacroEndToEnd, AnIncludeFileThatCannotBeReadIsNamed) {
  ASM180_POSIX_HOST_ONLY("a run as another user (setuid), whom Wine's prefix does not belong to");
  TempDir dir;
  writeFile(dir.file("prog.asm"), "include(locked.inc)\n");
  writeFile(dir.file("locked.inc"), "\tnop\n");
  chmod(dir.path().c_str(), 0777);
  chmod(dir.file("prog.asm").c_str(), 0644);
  chmod(dir.file("locked.inc").c_str(), 0);
  RunSetup setup;
  setup.unprivileged = true;
  RunResult run = runAsm180(dir.path(), {"--diagnostics=gnu", "-A", "prog"}, "", {}, 60, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "prog.asm:1:1: error: cannot open include file 'locked.inc'\n");
}

}  // namespace
}  // namespace asm180::test
