// Each directive end to end: the bytes it places, the symbol values it gives (shown through
// .DW), and its diagnostics with their lines and columns.
#include <gtest/gtest.h>

#include <string>

#include "directive_support.h"

namespace asm180 {
namespace {

using test::assemble;

struct DirectiveCase {
  const char* source;
  const char* layout;       // see test::layout
  const char* diagnostics;  // see test::diagnostics
};

void runCases(const DirectiveCase* begin, const DirectiveCase* end) {
  for (const DirectiveCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->source);
    test::Assembly a = assemble(c->source);
    EXPECT_EQ(test::layout(a), c->layout);
    EXPECT_EQ(test::diagnostics(a), c->diagnostics);
    test::expectReadableObject(a.object, true);
  }
}

// Origins, pages, alignment and reservations move the counter; labels take the address
// before or after the move as each directive says.
const DirectiveCase kCounterCases[] = {
    {"START: .ORG 100H\n .DW START\n", "0100: 01 00", ""},
    // Deferred origin: error 14, the counter stays, and the later .DW still gets its own
    // expression in pass 2.
    {" .ORG LATER\n .DW FWD\nLATER: NOP\nFWD: NOP\n", "0000: 00 03 00 00",
     "1:12: origin expr must be evaluateable on first pass"},
    {" .ORG 12FFH\n .PAGE\nPG: .DW PG\n", "1300: 13 00", ""},
    {" .ORG 1200H\nPG: .PAGE\n .DW PG\n", "1300: 13 00", ""},
    {" .ORG 0FF00H\n .PAGE\nPG: .DW PG\n", "0000: 00 00", ""},
    {" .DB 1\nA1: .ALIGN\n .DW A1\n", "0000: 01 00 00 02", ""},
    {" .DW 1\nA1: .ALIGN\n .DW A1\n", "0000: 00 01 00 02", ""},
    {" .ORG 100H\nRSV: .DS 10\nN: .DW RSV,N\n", "010A: 01 00 01 0A", ""},
    {" .ORG 100H\nRSV: .RS 10\nN: .DW RSV,N\n", "010A: 01 00 01 0A", ""},
    {" .DS 0FFFFH\n .DS 3\nN: .DW N\n", "0002: 00 02", ""},
    {" .DS LATER\n .DW FWD\nLATER: NOP\nFWD: NOP\n", "0000: 00 03 00 00",
     "1:11: opcode requires expression be evaluated on first pass"},
    {" .RS LATER\n .DW FWD\nLATER: NOP\nFWD: NOP\n", "0000: 00 03 00 00",
     "1:11: opcode requires expression be evaluated on first pass"},
    {"LB: .NULL anything ( at all\n .DW LB\n", "0000: 00 00", ""},
    {"A1:\nA2: ; only labels\n .DW A1,A2\n", "0000: 00 00 00 00", ""},
};

TEST(Directives, CounterAndLabels) {
  runCases(std::begin(kCounterCases), std::end(kCounterCases));
}

const DirectiveCase kDataCases[] = {
    {" .DB \"AB\",0,-1,300\nNEXT: .DW NEXT\n", "0000: 41 42 00 FF 2C 00 05",
     "1:0: expression must be in range -128 to 255"},
    {" .DB -128,255,-129,256\n", "0000: 80 FF 7F 00",
     "1:0: expression must be in range -128 to 255 | 1:0: expression must be in range -128 to 255"},
    {" .DB \"\",\"A\\n\"\n", "0000: 41 0A", ""},
    {" .DB 1,,2\n", "0000: 01 00 02", ""},
    {" .DB *,*\n .DB *\n", "0000: 00 00 02", ""},
    {" .DW 1234H\n .DRW 1234H\n", "0000: 12 34 34 12", ""},
    {" .DW -1,0\n .DRW 1,2\n", "0000: FF FF 00 00 01 00 02 00", ""},
    // Forward references: the values come in pass 2, with the same range test for .DB.
    {" .DW F\n .DRW F\n .DB F\nF: NOP\n", "0000: 00 05 05 00 05 00", ""},
    {" .DB V,W\n .EQU V,300\n .EQU W,-129\n", "0000: 2C 7F",
     "1:0: expression must be in range -128 to 255 (pass 2) | 1:0: expression must be in range "
     "-128 to 255 (pass 2)"},
    {" .DB 1,NOWHERE,2\n", "0000: 01 00 02", "1:8: undefined symbol on second pass (pass 2)"},
    {" .DB 1 2\n", "0000: 01", "1:8: improperly formed expression--operator expected"},
};

TEST(Directives, Data) {
  runCases(std::begin(kDataCases), std::end(kDataCases));
}

const DirectiveCase kEquateCases[] = {
    {"X: .CEQU Y+1\n .DW X\nY: NOP\n", "0000: 00 03 00", ""},
    {" .EQU X,5\n .EQU X,6\n .DW X\n", "0000: 00 05", "2:7: attempt to redefine symbol"},
    {" .SET X,5\n .DW X\n .SET X,6\n .DW X\n", "0000: 00 05 00 06", ""},
    {" .SET X,F\n .DW X\nF: NOP\n", "0000: 00 02 00", ""},
    {" .EQU X,F+1\n .DW X\nF: NOP\n", "0000: 00 03 00", ""},
    {"X: .CSET 1\n .DW X\nX: .CSET 2\n .DW X\n", "0000: 00 01 00 02", ""},
    // In pass 2 a set symbol has, at each line, the value the source gives it there: a
    // deferred value, then a known one; two known ones with a deferred use between them; a
    // set symbol that becomes a label.
    {"C1: .CSET FWD\nC1: .CSET 5\n .DW C1+FWD*0\n .DW C1\nFWD: NOP\n", "0000: 00 05 00 05 00", ""},
    {" .SET C1,FWD\n .SET C1,5\n .DW C1+FWD*0\n .DW C1\nFWD: NOP\n", "0000: 00 05 00 05 00", ""},
    {" .SET X,1\n .DW X+FWD*0\n .SET X,2\n .DW X+FWD*0\nFWD: NOP\n", "0000: 00 01 00 02 00", ""},
    {"X: .CSET 1\n .DW X+FWD*0\nX: NOP\n .DW X+FWD*0\nFWD: NOP\n", "0000: 00 01 00 00 02 00", ""},
    {"X: .CEQU 1\nX: .CEQU 2\n .DW X\n", "0000: 00 01", "2:1: attempt to redefine symbol"},
    // A deferred redefinition is refused, and its expression is still consumed in step.
    {"X: .CEQU 1\nX: .CEQU F\n .DW X,F\nF: NOP\n", "0000: 00 01 00 04 00",
     "2:11: attempt to redefine this symbol not allowed"},
    {"A1: A2: .CEQU F\n .DW A1,A2\nF: NOP\n", "0000: 00 04 00 04 00", ""},
    {"LB: .EQU X,7\n .DW LB,X\n", "0000: 00 00 00 07", ""},
    {" .EQU 5,6\n .DB 1\n", "0000: 01", "1:7: attempt to redefine this symbol not allowed"},
    {" .EQU X 5\n .DW X\n", "0000: 00 05", "1:9: comma expected"},
    {" .EQU X,NOWHERE\n .DW X\n", "0000: 00 00", "1:9: undefined symbol on second pass (pass 2)"},
    {"LB: NOP\n .EQU LB,5\n .DW LB\n", "0000: 00 00 00", "2:7: attempt to redefine symbol"},
};

TEST(Directives, EquatesAndSetSymbols) {
  runCases(std::begin(kEquateCases), std::end(kEquateCases));
}

const DirectiveCase kSegmentCases[] = {
    // The segment's labels are offsets, its bytes land at its base; .CODE resumes at 1.
    {" .SEGMENT RAMSEG,8000H\n NOP\n RAMSEG\nRX: .DB 1\n .DW RX\n .CODE\n .DB 2\n",
     "0000: 00 | 8000: 01 00 00 | 0001: 02", ""},
    {" .SEGMENT S,4000H\n S\n NOP\n S\n NOP\n", "4000: 00 00", ""},
    {" .SEGMENT S 4000H\n S\n NOP\n", "4000: 00", ""},
    // Deferred base: error 14, base 0, and the stored expressions stay in step.
    {" .SEGMENT S LATER\n S\n NOP\n .DW FWD\n .CODE\nLATER: NOP\nFWD: NOP\n",
     "0000: 00 00 01 | 0000: 00 00", "1:18: origin expr must be evaluateable on first pass"},
    // A name that is already a symbol is not a new segment.
    {"LB: NOP\n .SEGMENT LB,100H\n LB\n", "0000: 00 00 00 00",
     "2:12: unnecessary expressions | 3:3: undefined opcode"},
    {" .SEGMENT .CODE,100H\n NOP\n", "0000: 00", "1:15: unnecessary expressions"},
};

TEST(Directives, Segments) {
  runCases(std::begin(kSegmentCases), std::end(kSegmentCases));
}

const DirectiveCase kAliasCases[] = {
    {" .OPDEF MOVE,LD\n MOVE A,B\n", "0000: 78", ""},
    {" .OPDEF ACC,A\n LD ACC,5\n", "0000: 3E 05", ""},
    {" .OPDEF ORIGIN,.ORG\n ORIGIN 200H\n NOP\n", "0200: 00", ""},
    {" .EQU K,42\n .OPDEF KK,K\n .DB KK\n", "0000: 2A", ""},
    // An alias of a segment switches to the segment itself and resumes its counter.
    {" .SEGMENT S,4000H\n .OPDEF T,S\n S\n NOP\n .CODE\n T\n NOP\n", "4000: 00 00", ""},
    {"X: NOP\n .OPDEF X,LD\n", "0000: 00", "2:9: attempt to redefine this symbol not allowed"},
    {" .OPDEF Y,5\n", "",
     "1:11: improperly formed expression--operand expected | 1:11: unnecessary expressions"},
    {" .OPDEF Y LD\n Y A,B\n", "0000: 78", "1:12: comma expected"},
};

TEST(Directives, Aliases) {
  runCases(std::begin(kAliasCases), std::end(kAliasCases));
}

const DirectiveCase kOtherCases[] = {
    {" FOO A\n", "0000: 00 00 00", "1:4: undefined opcode"},
    {" MOD A\n NOP\n", "0000: 00 00 00 00", "1:4: undefined opcode"},
    {"LB: 5\n .DW LB,*\n", "0000: 00 00 00 00 00 00 03", "1:5: undefined opcode"},
    {" .TITLE 5\n", "", "1:9: improper element in expression"},
    {" .TITLE \"T\"\n NOP\n", "0000: 00", ""},
    {" .EJECT\n NOP\n", "0000: 00", ""},
    // Switches in the source: the machine level counts from this line on.
    {" .COMMAND -M0\n NOP\n", "0000: 00",
     "1:0: opcode not implemented for this machine level | 2:0: opcode not implemented for this "
     "machine level"},
    {" .COMMAND +X\n", "", "1:12: invalid switch option"},
    {"\t.COMMAND\t+X\n", "", "1:12: invalid switch option"},
    {" .COMMAND +M5\n", "", "1:13: invalid machine level"},
    {" .COMMAND +X ; +Y\n", "", "1:12: invalid switch option"},
    {" .COMMAND +T\n", "", "1:12: invalid switch option"},
    {" .COMMAND PROG\n", "", "1:16: source file already specified"},
    {" .COMMAND OUT: +X\n", "", "1:17: invalid switch option"},
    {"LBL: .COMMAND +X\n .DW LBL\n", "0000: 00 00", "1:16: invalid switch option"},
    // The line end closes the text: the next line is a statement of its own.
    {" .COMMAND +X\n .DB 1\n", "0000: 01", "1:12: invalid switch option"},
    {" .COMMAND\n .DB 1\n", "0000: 01", ""},
    // A missing operand never takes the next line into the statement.
    {" .EQU\n .DB 1\n", "0000: 01", "1:6: attempt to redefine this symbol not allowed"},
    {" .OPDEF\n .DB 1\n", "0000: 01", "1:8: attempt to redefine this symbol not allowed"},
    {" .TITLE\n .DB 1\n", "0000: 01", "1:8: improper element in expression"},
    {"", "", ""},
};

TEST(Directives, OtherStatements) {
  runCases(std::begin(kOtherCases), std::end(kOtherCases));
}

TEST(Directives, EndStopsTheSourceAndGivesTheStartAddress) {
  struct Case {
    const char* source;
    uint16_t endAddress;
    const char* layout;
    const char* diagnostics;
    const char* lines;
  };
  const Case cases[] = {
      {" NOP\n .END 1234H\n NOP\n FOO\n", 0x1234, "0000: 00", "", "000002 lines assembled"},
      {" .END\n NOP\n", 0, "", "", "000001 lines assembled"},
      {" NOP\n", 0, "0000: 00", "", "000001 lines assembled"},
      {"START: .ORG 100H\n NOP\n .END START\n", 0x0100, "0100: 00", "", "000003 lines assembled"},
      // A start address whose value comes only in pass 2 still reaches the end record.
      {" .ORG 100H\nS: .CEQU MAIN\nMAIN: NOP\n .END S\n", 0x0100, "0100: 00", "",
       "000004 lines assembled"},
      {" NOP\n .END NOWHERE\n", 0, "0000: 00", "2:7: undefined symbol on second pass (pass 2)",
       "000002 lines assembled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::Assembly a = assemble(c.source);
    EXPECT_EQ(a.endAddress, c.endAddress);
    EXPECT_EQ(test::layout(a), c.layout);
    EXPECT_EQ(test::diagnostics(a), c.diagnostics);
    EXPECT_NE(a.console.find(c.lines), std::string::npos) << a.console;
  }
}

TEST(Directives, SegmentLimitIsTwoHundredFiftySixWithTheDefault) {
  std::string source;
  for (int i = 1; i <= 300; ++i) source += " .SEGMENT S" + std::to_string(i) + ",0\n";
  source += " S255\n NOP\n S256\n";
  test::Assembly a = assemble(source);
  std::string expected;
  for (int line = 256; line <= 300; ++line) {
    if (!expected.empty()) expected += " | ";
    expected += std::to_string(line) + ":17: only 256 segments allowed";
  }
  // The last user segment still works; the first refused one is only a name.
  expected += " | 303:5: undefined opcode";
  EXPECT_EQ(test::diagnostics(a), expected);
  EXPECT_EQ(test::layout(a), "0000: 00 00 00 00");
}

}  // namespace
}  // namespace asm180
