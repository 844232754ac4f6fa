// The notes of --diagnostics=gnu that name what to write, for the traps that users of other
// Z80 assemblers fall into.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace asm180 {
namespace {

using test::runAsm180;
using test::TempDir;

test::RunResult run(const std::vector<std::pair<std::string, std::string>>& files,
                    std::vector<std::string> args) {
  TempDir dir;
  for (const auto& [name, text] : files) test::writeFile(dir.file(name), text);
  args.push_back("prog");
  return runAsm180(dir.path(), args);
}

// Each source and the exact standard error it gives: the diagnostics as ever, and a note
// after the one whose cause is plain.
TEST(GnuHints, NameWhatToWriteForEachTrap) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"a mnemonic one letter off: changed, left out or added; the first in the table wins",
       "        LF A,1\n        PUSHH HL\n        JO 5\n        FOO 5\n",
       {},
       "prog.asm:1:10: error: undefined opcode\n"
       "prog.asm:1:10: note: did you mean 'LD'?\n"
       "prog.asm:2:13: error: undefined opcode\n"
       "prog.asm:2:13: note: did you mean 'PUSH'?\n"
       "prog.asm:3:10: error: undefined opcode\n"
       "prog.asm:3:10: note: did you mean 'JP'?\n"
       "prog.asm:4:11: error: undefined opcode\n"},
      {"the names that --undocumented reserves are near only with the option",
       "        SLLL A\n",
       {"--undocumented"},
       "prog.asm:1:12: error: undefined opcode\n"
       "prog.asm:1:12: note: did you mean 'SLL'?\n"},
      {"without the option they are no mnemonics", "        SLLL A\n", {},
       "prog.asm:1:12: error: undefined opcode\n"},
      {"an undocumented instruction without the option names the option",
       "        SLL A\nLOOP:   SL1 (HL)\n",
       {},
       "prog.asm:1:11: error: undefined opcode\n"
       "prog.asm:1:11: note: an instruction that the HD64180 does not have; for a Z80 assemble "
       "with '--undocumented'\n"
       "prog.asm:2:11: error: undefined opcode\n"
       "prog.asm:2:11: note: an instruction that the HD64180 does not have; for a Z80 assemble "
       "with '--undocumented'\n"},
      // At machine level 0 no instruction is of the level (each draws warning 45).
      {"only the mnemonics of the machine level",
       "        LF A,1\n",
       {"+M0"},
       "prog.asm:1:10: error: undefined opcode\n"
       "prog.asm:1: error: opcode not implemented for this machine level\n"},
      {"a name without its colon before an operation, as written; alone, none",
       "BDOS EQU 5\nvalue set 1\nMSG DB \"Hi; there\",0 ; greeting\nmsg2 db 1\n"
       "LOOP DJNZ LOOP\nSTART .ORG 100H\nDONE\n",
       {},
       "prog.asm:1:4: error: undefined opcode\n"
       "prog.asm:1:4: note: did you mean 'BDOS: .CEQU 5'?\n"
       "prog.asm:2:5: error: undefined opcode\n"
       "prog.asm:2:5: note: did you mean 'value: .CSET 1'?\n"
       "prog.asm:3:3: error: undefined opcode\n"
       "prog.asm:3:3: note: did you mean 'MSG: .DB \"Hi; there\",0'?\n"
       "prog.asm:4:4: error: undefined opcode\n"
       "prog.asm:4:4: note: did you mean 'msg2: .DB 1'?\n"
       "prog.asm:5:4: error: undefined opcode\n"
       "prog.asm:5:4: note: did you mean 'LOOP: DJNZ LOOP'?\n"
       "prog.asm:6:5: error: undefined opcode\n"
       "prog.asm:6:5: note: did you mean 'START: .ORG 100H'?\n"
       "prog.asm:7:4: error: undefined opcode\n"},
      {"a directive alone without its dot; after labels an equate names them with .CEQU",
       "        ORG 100H\nTEN:    EQU 10\n        EQU TWO,2\n        ALIGN 2\n",
       {},
       "prog.asm:1:11: error: undefined opcode\n"
       "prog.asm:1:11: note: did you mean '.ORG'?\n"
       "prog.asm:2:11: error: undefined opcode\n"
       "prog.asm:2:11: note: did you mean '.CEQU'?\n"
       "prog.asm:3:11: error: undefined opcode\n"
       "prog.asm:3:11: note: did you mean '.EQU'?\n"
       "prog.asm:4:13: error: undefined opcode\n"
       "prog.asm:4:13: note: did you mean '.ALIGN'?\n"},
      {"a character constant of several characters, not one that is cut off",
       "        .DB 'Hello',0\n        LD A,'A'\n        LD A,'\n",
       {},
       "prog.asm:1:19: error: not a valid character constant\n"
       "prog.asm:1:19: note: strings are written in double quotes\n"
       "prog.asm:3:14: error: not a valid character constant\n"},
      {"(IX) and (IY) without an offset, where one is needed",
       "        LD A,(IX)\n        ld (iy),b\n        JP (IX)\n        LD A,(IX+0)\n",
       {},
       "prog.asm:1:17: error: improper element in expression\n"
       "prog.asm:1:17: note: write '(IX+0)'\n"
       "prog.asm:1:17: error: improperly formed expression--operand expected\n"
       "prog.asm:1:18: error: unmatched parenthesis\n"
       "prog.asm:2:15: error: improper element in expression\n"
       "prog.asm:2:15: note: write '(iy+0)'\n"
       "prog.asm:2:15: error: improperly formed expression--operand expected\n"
       "prog.asm:2:16: error: unmatched parenthesis\n"},
      {"the accumulator written before the operand of SUB, AND, OR, XOR and CP",
       "        SUB A,5\n        and a, 0FH ; mask\n        CP A,(HL)\n        XOR A\n"
       "        OR A,B\n        INC A,1\n",
       {},
       "prog.asm:1:14: error: unnecessary expressions\n"
       "prog.asm:1:14: note: write 'SUB 5'\n"
       "prog.asm:2:14: error: unnecessary expressions\n"
       "prog.asm:2:14: note: write 'and 0FH'\n"
       "prog.asm:3:13: error: unnecessary expressions\n"
       "prog.asm:3:13: note: write 'CP (HL)'\n"
       "prog.asm:5:13: error: unnecessary expressions\n"
       "prog.asm:5:13: note: write 'OR B'\n"
       "prog.asm:6:14: error: unnecessary expressions\n"},
      {"a name defined twice, spelled apart only after its eighth character",
       "LONGNAME1: NOP\nLONGNAME2: NOP\nLONGNAME1: NOP\nPRINTCHAR: NOP\nprintchars: NOP\n"
       " .EQU VERYLONGNAME,1\n .EQU VERYLONGN,2\n",
       {},
       "prog.asm:2:1: error: attempt to redefine symbol\n"
       "prog.asm:2:1: note: names are significant to 8 characters; 'LONGNAME2' is 'LONGNAME'\n"
       "prog.asm:3:1: error: attempt to redefine symbol\n"
       "prog.asm:5:1: error: attempt to redefine symbol\n"
       "prog.asm:5:1: note: names are significant to 8 characters; 'printchars' is 'PRINTCHA'\n"
       "prog.asm:7:7: error: attempt to redefine symbol\n"
       "prog.asm:7:7: note: names are significant to 8 characters; 'VERYLONGN' is 'VERYLONG'\n"},
      // The second definition of a deferred equate is refused at the end of its line.
      {"a name defined twice whose value pass 1 does not know",
       "LATE_VALUE1: .CEQU LATER\nLATE_VALUE2: .CEQU LATER\nLATER: NOP\n",
       {},
       "prog.asm:2:25: error: attempt to redefine this symbol not allowed\n"
       "prog.asm:2:25: note: names are significant to 8 characters; 'LATE_VALUE2' is "
       "'LATE_VAL'\n"},
      {"with the macro phase off and CR LF line ends, as written before the line end",
       "BDOS EQU 5\r\n        SUB A,5\r\n",
       {"-M1"},
       "prog.asm:1:4: error: undefined opcode\n"
       "prog.asm:1:4: note: did you mean 'BDOS: .CEQU 5'?\n"
       "prog.asm:2:14: error: unnecessary expressions\n"
       "prog.asm:2:14: note: write 'SUB 5'\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--diagnostics=gnu", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::RunResult r = run({{"prog.asm", c.source}}, args);
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
  }
}

// The note quotes the statement as the assembler read it, and stands after the notes of the
// macros, at the place of the diagnostic.
TEST(GnuHints, FollowTheStatementIntoMacrosAndIncludedFiles) {
  test::RunResult r = run({{"prog.asm",
                            "define(`SUBA', `sub a,$1')dnl\n"
                            "        SUBA(5)\n"
                            "        include(t.inc)\n"},
                           {"t.inc", "MSG DB 1\n"}},
                          {"--diagnostics=gnu", "--quiet"});
  EXPECT_EQ(r.err,
            "prog.asm:2:9: error: unnecessary expressions\n"
            "prog.asm:1:1: note: in expansion of macro 'SUBA'\n"
            "prog.asm:2:9: note: write 'sub 5'\n"
            "In file included from prog.asm:3:\n"
            "t.inc:1:3: error: undefined opcode\n"
            "t.inc:1:3: note: did you mean 'MSG: .DB 1'?\n");
}

TEST(GnuHints, BoldEveryQuotedPartInColour) {
  const std::string bold = "\33[01m\33[K", reset = "\33[m\33[K";
  test::RunResult r = run({{"prog.asm", "LONGNAME1: NOP\nLONGNAME2: NOP\n"}},
                          {"--diagnostics=gnu", "--quiet", "--color=always"});
  const std::string place = bold + "prog.asm:2:1:" + reset + " ";
  EXPECT_EQ(r.err, place + "\33[01;31m\33[Kerror: " + reset + "attempt to redefine symbol\n" +
                       place + "\33[01;36m\33[Knote: " + reset +
                       "names are significant to 8 characters; '" + bold + "LONGNAME2" + reset +
                       "' is '" + bold + "LONGNAME" + reset + "'\n");
}

}  // namespace
}  // namespace asm180
