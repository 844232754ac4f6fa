// Range checks, wrong operands and broken statements: the warnings, the bytes still written,
// and the location counter and deferred expressions kept in step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "assemble.h"

namespace {

using asm180::test::assemble;
using asm180::test::Assembly;
using asm180::test::hexBytes;
using asm180::test::messageText;

// The texts of the diagnostics, in order.
std::vector<std::string> messages(const Assembly& result) {
  std::vector<std::string> texts;
  for (const auto& d : result.diagnostics) texts.push_back(messageText(d.message));
  return texts;
}

struct Case {
  const char* source;  // VAL is 5, defined at the end of the source
  const char* bytes;
  std::vector<std::string> messages;
};

// The edge cases of the encoders, and the forms whose bytes are not the standard encoding
// because the statement is wrong.
const std::vector<Case> kEdgeCases = {
    {"LD A,(5)+1",
     "3A 05 00",
     {"unnecessary expressions"}},  // an operand that begins with "(" is indirect
    {"LD (IX+128),A", "DD 77 80", {"expression must be in range -128 to +127"}},
    {"LD (IX-129),A", "DD 77 7F", {"expression must be in range -128 to +127"}},
    {"LD (IX),A",
     "DD 77 00",
     {"improper element in expression", "improperly formed expression--operand expected",
      "unmatched parenthesis"}},  // no sign: 17 before the displacement
    {"LD (IX+5),VAL", "DD 36 05 05", {}},
    {"LD (IX+VAL),7", "DD 36 05 07", {}},
    {"LD (IX+5),256", "DD 36 05 00", {"expression must be in range -128 to 255"}},
    {"LD (IX+200),300",
     "DD 36 C8 2C",
     {"expression must be in range -128 to +127", "expression must be in range -128 to 255"}},
    {"LD A,256", "3E 00", {"expression must be in range -128 to 255"}},
    {"LD A,-129", "3E 7F", {"expression must be in range -128 to 255"}},
    {"LD A,-128", "3E 80", {}},
    {"LD (HL),0xFF", "36 FF", {}},
    {"LD I,B", "ED 47", {"improper element in expression", "unnecessary expressions"}},
    {"LD (BC),B", "02", {"improper element in expression", "unnecessary expressions"}},
    {"ADD IX,IY", "", {"improper element in expression", "unnecessary expressions"}},
    {"ADD IY,HL", "", {"improper element in expression", "unnecessary expressions"}},
    {"ADD HL,IX", "", {"improper element in expression", "unnecessary expressions"}},
    {"ADD HL,AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"ADC IX,BC",
     "DD 4A",
     {"improper element in expression"}},  // no index forms: formed from ADC's own pair base
    {"SBC IY,IY", "FD 62", {"improper element in expression"}},
    {"CP 256", "FE 00", {"expression must be in range -128 to 255"}},
    {"INC 5", "00 05", {"improper element in expression"}},  // no immediate form: opcode 00
    // A register that fits no form of INC or DEC is no immediate either: nothing written.
    {"INC AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"DEC AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"INC I", "", {"improper element in expression", "unnecessary expressions"}},
    {"DEC R", "", {"improper element in expression", "unnecessary expressions"}},
    {"INC NZ", "", {"improper element in expression", "unnecessary expressions"}},
    {"SUB AF",
     "D6 00",
     {"improperly formed expression--operand expected"}},  // SUB has the immediate form: AF is a
                                                           // bad operand of it
    {"AND HL", "20", {"improper element in expression"}},  // no pair form: pair base 00
    {"XOR IY", "FD 20", {"improper element in expression"}},
    {"BIT 8,B", "CB 40", {"expression out of range"}},
    {"SET -1,(HL)", "CB FE", {"expression out of range"}},
    {"BIT 9,(IX+VAL)", "DD CB 05 4E", {"expression out of range"}},
    {"RES VAL,(IY+200)", "FD CB C8 AE", {"expression must be in range -128 to +127"}},
    {"EX AF,AF", "08", {"improper element in expression"}},
    {"EX AF,BC", "08", {"improper element in expression", "unnecessary expressions"}},
    {"EX (HL),HL",
     "E3",
     {"improper element in expression", "unmatched parenthesis", "comma expected",
      "unnecessary expressions"}},
    {"EX DE,IX", "EB", {"improper element in expression", "unnecessary expressions"}},
    {"PUSH SP", "", {"improper element in expression", "unnecessary expressions"}},
    {"POP AF", "F1", {}},
    {"JP (5)", "", {"improper element in expression", "unnecessary expressions"}},
    {"CALL (HL)",
     "00",
     {"improper element in expression"}},  // CALL has no indirect form: opcode 00
    {"CALL (IX)", "DD 00", {"improper element in expression"}},
    {"JR PO,5",
     "18 FE",
     {"improperly formed expression--operand expected",
      "unnecessary expressions"}},  // PO is no condition of JR
    {"JR 130", "18 80", {"expression must be in range -128 to +127"}},
    {"JR 0xFF81", "18 7F", {"expression must be in range -128 to +127"}},
    {"DJNZ VAL+200",
     "10 CB",
     {"expression must be in range -128 to +127"}},  // deferred: pass 2 checks
    {" .ORG 0x7FF0\n JR 0x8005", "18 13", {}},
    {" .ORG 0x8000\n JR 0x8010", "18 0E", {}},
    {" .ORG 0xFFF0\n JR 5", "18 13", {}},
    {"RST 3", "C7", {"expression out of range"}},
    {"RST 0x40", "C7", {"expression out of range"}},
    {"RST 38", "E7", {"expression out of range"}},
    {"RST VAL+4", "CF", {"expression out of range"}},
    {"IM 3", "ED 46", {"expression must be in range 1 to 7"}},
    {"IM -1", "ED 46", {"expression must be in range 1 to 7"}},
    {"IM VAL-3", "ED 5E", {}},
    {"IM VAL", "ED 46", {"expression must be in range 1 to 7"}},
    {"IN A,(0FEh)", "DB FE", {}},
    {"IN A,(256)", "DB 00", {"expression must be in range 0 to 255"}},
    {"IN A,(-1)", "DB FF", {"expression must be in range 0 to 255"}},
    {"OUT (256),A", "D3 00", {"expression must be in range 0 to 255"}},
    {"OUT (VAL+251),A", "D3 00", {"expression must be in range 0 to 255"}},
    {"IN0 A,(3Fh)", "ED 38 3F", {}},
    {"OUT0 (3Fh),B", "ED 01 3F", {}},
    {"OUT0 (3Fh),HL",
     "ED 01 3F",
     {"improper element in expression", "unnecessary expressions"}},  // no register: field 0
    {"TST 256", "ED 64 00", {"expression must be in range 0 to 255"}},
    {"TSTIO VAL-6", "ED 74 FF", {"expression must be in range 0 to 255"}},
    {"TST (BC)",
     "ED 34",
     {"improper element in expression", "unmatched parenthesis", "unnecessary expressions"}},
    {"MLT AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"MLT IX", "", {"improper element in expression", "unnecessary expressions"}},
};

TEST(InstructionEdgeCases, GiveTheirBytesAndWarnings) {
  for (const Case& c : kEdgeCases) {
    std::string source(c.source);
    if (source[0] != ' ') source = " " + source;
    SCOPED_TRACE(source);
    const auto result = assemble(source + "\n .EQU VAL,5\n");
    EXPECT_EQ(hexBytes(result.bytes), c.bytes);
    EXPECT_EQ(messages(result), c.messages);
  }
}

std::string lowHigh(size_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned>(address & 0xFF),
                static_cast<unsigned>(address >> 8));
  return text;
}

// Broken statements between two jumps to a label after them: the jump targets show that the
// location counter and the stored expressions stayed in step across the statement.
const std::vector<Case> kMalformed = {
    // Missing commas and parentheses.
    {"LD A B", "78", {"comma expected"}},
    {"LD (HL) A", "77", {"comma expected"}},
    {"LD (HL,A", "77", {"unmatched parenthesis"}},
    {"LD (IX+VAL,A", "DD 77 05", {"unmatched parenthesis"}},
    {"LD (IX VAL),A", "DD 77 05", {"improper element in expression"}},
    {"LD SP,(VAL", "ED 7B 05 00", {"unmatched parenthesis"}},
    {"LD (VAL) HL", "22 05 00", {"comma expected"}},
    {"LD BC VAL", "01 05 00", {"comma expected"}},
    {"SUB (IY+VAL", "FD 96 05", {"unmatched parenthesis"}},
    {"SET 1 (HL)", "CB CE", {"comma expected"}},
    {"JP NZ VAL", "C2 05 00", {"comma expected"}},
    {"JP (HL", "E9", {"unmatched parenthesis"}},
    {"JR NZ", "20 FB", {"comma expected"}},  // at address 3: the target 0 is -5 away
    {"EX (SP,HL", "E3", {"unmatched parenthesis"}},
    {"EX DE HL", "EB", {"comma expected"}},
    {"IN A,5", "DB 05", {"improper element in expression", "unmatched parenthesis"}},
    {"IN A,(VAL", "DB 05", {"unmatched parenthesis"}},
    {"OUT (VAL) A", "D3 05", {"comma expected"}},
    {"IN0 B (VAL)", "ED 00 05", {"comma expected"}},
    {"OUT0 VAL),C", "ED 09 05", {"improper element in expression"}},
    // Wrong registers: nothing written, and a deferred operand dropped.
    {"LD (VAL),AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"LD (VAL),(HL)", "", {"improper element in expression", "unnecessary expressions"}},
    {"BIT VAL,(BC)", "", {"improper element in expression", "unnecessary expressions"}},
    {"BIT VAL,AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"SET VAL HL",
     "",
     {"improperly formed expression--operator expected", "comma expected",
      "improper element in expression"}},
    {"LD 5,A", "", {"improper element in expression", "unnecessary expressions"}},
    {"LD B,(5)", "", {"improper element in expression", "unnecessary expressions"}},
    {"LD B,(BC)", "", {"improper element in expression", "unnecessary expressions"}},
    {"ADD A,(BC)", "", {"improper element in expression", "unnecessary expressions"}},
    {"ADD B,A", "", {"improper element in expression", "unnecessary expressions"}},
    {"RLC (BC)",
     "",
     {"improper element in expression", "unmatched parenthesis", "unnecessary expressions"}},
    {"RLC VAL", "", {"improper element in expression", "unnecessary expressions"}},
    {"CALL (VAL)", "", {"improper element in expression", "unnecessary expressions"}},
    {"IN HL,(C)", "", {"improper element in expression", "unnecessary expressions"}},
    {"IN B,(VAL)",
     "ED 40",
     {"improper element in expression", "unmatched parenthesis", "unnecessary expressions"}},
    {"OUT (C),HL", "", {"improper element in expression", "unnecessary expressions"}},
    {"IN0 HL,(VAL)", "", {"improper element in expression", "unnecessary expressions"}},
    {"PUSH (HL)", "", {"improper element in expression", "unnecessary expressions"}},
    {"EX HL,DE", "", {"improper element in expression", "unnecessary expressions"}},
    {"INC AF", "", {"improper element in expression", "unnecessary expressions"}},
    {"LD (IX+VAL),AF", "DD 36 05 00", {"improperly formed expression--operand expected"}},
    // Stray tokens after a complete statement.
    {"NOP 5", "00", {"unnecessary expressions"}},
    {"LD A,B C", "78", {"unnecessary expressions"}},
    {"RET Z,VAL", "C8", {"unnecessary expressions"}},
    {"JP VAL,VAL", "C3 05 00", {"unnecessary expressions"}},
    {"BIT VAL,(IX+VAL) VAL", "DD CB 05 6E", {"unnecessary expressions"}},
};

TEST(MalformedOperands, KeepTheLocationCounterAndExpressionsInStep) {
  for (const Case& c : kMalformed) {
    SCOPED_TRACE(c.source);
    const auto result =
        assemble(std::string(" JP LATER\n ") + c.source + "\n JP LATER\nLATER: NOP\n .EQU VAL,5\n");
    const std::string row(c.bytes);
    const size_t rowLength = (row.size() + 1) / 3;
    const std::string jump = "C3 " + lowHigh(6 + rowLength);
    EXPECT_EQ(hexBytes(result.bytes), jump + (row.empty() ? "" : " " + row) + " " + jump + " 00");
    EXPECT_EQ(messages(result), c.messages);
  }
}

// Where the pass-1 warnings point: the punctuation or operand at fault, or the end of the
// operand that is out of range.
TEST(OperandWarnings, CarryTheColumnReached) {
  struct ColumnCase {
    const char* source;
    std::vector<std::pair<std::string, int>> expected;  // (message, column)
  };
  const std::vector<ColumnCase> cases = {
      {" LD (HL,A", {{"unmatched parenthesis", 8}}},
      {" LD A B", {{"comma expected", 7}}},
      {" PUSH SP", {{"improper element in expression", 8}, {"unnecessary expressions", 8}}},
      {" INC AF", {{"improper element in expression", 7}, {"unnecessary expressions", 7}}},
      {" BIT 8,B", {{"expression out of range", 7}}},
      {" OUT (256),A", {{"expression must be in range 0 to 255", 10}}},
      {" LD (IX+128),A", {{"expression must be in range -128 to +127", 12}}},
      {" BIT 8,(IX+200)",
       {{"expression must be in range -128 to +127", 15}, {"expression out of range", 7}}},
      {" IM 3", {{"expression must be in range 1 to 7", 6}}},
      {" RST 3", {{"expression out of range", 7}}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = assemble(std::string(c.source) + "\n");
    std::vector<std::pair<std::string, int>> got;
    for (const auto& d : result.diagnostics) got.emplace_back(messageText(d.message), d.column);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(OperandWarnings, DeferredOperandsAreCheckedInPassTwoWithoutColumn) {
  const auto result =
      assemble(" LD A,VAL+300\n JR VAL+200\n BIT VAL,B\n OUT (VAL+300),A\n RST VAL\n .EQU VAL,9\n");
  EXPECT_EQ(hexBytes(result.bytes), "3E 35 18 CD CB 48 D3 35 CF");
  std::vector<std::pair<int, bool>> got;
  for (const auto& d : result.diagnostics) {
    EXPECT_EQ(d.column, 0);
    got.emplace_back(d.message, d.pass2);
  }
  const std::vector<std::pair<int, bool>> expected = {
      {36, true}, {50, true}, {51, true}, {47, true}, {51, true}};
  EXPECT_EQ(got, expected);
}

TEST(OperationField, RegisterNameProducesNothingAndDefinesNoLabel) {
  const auto result = assemble("HERE: A 5\n JP HERE\n");
  EXPECT_EQ(hexBytes(result.bytes), "C3 00 00");
  ASSERT_EQ(result.diagnostics.size(), 2u);
  EXPECT_EQ(result.diagnostics[0].message, 7);
  EXPECT_EQ(result.diagnostics[0].line, 1u);
  EXPECT_EQ(result.diagnostics[1].message, 40);  // HERE stayed undefined
  EXPECT_EQ(result.diagnostics[1].line, 2u);
}

TEST(OperationField, LabelsGetTheAddressOfTheirInstruction) {
  const auto result = assemble(" NOP\nONE: TWO: LD HL,TWO\n JP ONE\n");
  EXPECT_EQ(hexBytes(result.bytes), "00 21 01 00 C3 01 00");
  EXPECT_TRUE(result.diagnostics.empty());
}

TEST(MachineLevel, EncodesInFullAndWarnsAfterwards) {
  const auto low = assemble(" NOP\n", "-M0");
  EXPECT_EQ(hexBytes(low.bytes), "00");
  ASSERT_EQ(low.diagnostics.size(), 1u);
  EXPECT_EQ(low.diagnostics[0].message, 45);
  EXPECT_EQ(low.diagnostics[0].column, 0);

  const auto standard = assemble(" SLP\n MLT BC\n TST 5\n");
  EXPECT_EQ(hexBytes(standard.bytes), "ED 76 ED 4C ED 64 05");
  EXPECT_TRUE(standard.diagnostics.empty());
}

// Operand lists cut off by the end of the file: the run ends normally, the earlier lines keep
// their code, and nothing is left stored for the missing part.
TEST(MalformedOperands, ListCutByTheEndOfTheFile) {
  const std::vector<std::string> statements = {
      "LD (IX+VAL),VAL", "LD A,(VAL)", "BIT VAL,(IY-VAL)", "EX AF,AF'", "OUT0 (VAL),A", "JP NZ,VAL",
      "IN A,(C)",        "ADD IX,IX",  "LD (VAL),BC",      "CALL (IX)", "JR C,VAL",     "IM VAL"};
  for (const std::string& statement : statements) {
    for (size_t cut = 1; cut <= statement.size(); ++cut) {
      const std::string source = " JP LATER\nLATER: NOP\n .EQU VAL,5\n " + statement.substr(0, cut);
      SCOPED_TRACE(source);
      const auto result = assemble(source);
      ASSERT_GE(result.bytes.size(), 4u);
      EXPECT_EQ(hexBytes({result.bytes.begin(), result.bytes.begin() + 4}), "C3 03 00 00");
      for (const auto& d : result.diagnostics) EXPECT_NE(d.message, 21);  // expressions in step
    }
  }
}

}  // namespace

// Random operand lists after every mnemonic, many with deferred operands: whatever the
// warnings, both jumps to the label after them agree with its real address, so no line
// moved the location counter differently from its bytes or left an expression behind.
TEST(MalformedOperands, RandomOperandListsStayInStep) {
  const std::vector<std::string> mnemonics = {
      "LD",  "EX",  "PUSH", "POP", "ADD", "ADC",  "SBC", "SUB",   "AND",  "OR",  "XOR",  "CP",
      "INC", "DEC", "RLC",  "SRL", "BIT", "RES",  "SET", "JP",    "CALL", "JR",  "DJNZ", "RET",
      "RST", "IM",  "IN",   "OUT", "IN0", "OUT0", "TST", "TSTIO", "MLT",  "NOP", "LDIR"};
  const std::vector<std::string> pieces = {
      "A",        "B",      "C",     "H",   "L",   "HL",    "BC",  "DE",  "SP",   "AF",
      "AF'",      "IX",     "IY",    "I",   "R",   "NZ",    "Z",   "PE",  "M",    "(",
      ")",        ",",      "+",     "-",   "VAL", "VAL+1", "5",   "300", "-200", "(HL)",
      "(IX+VAL)", "(IY-3)", "(VAL)", "(C)", "*",   "\"S\"", "'x'", "$",   "&"};
  uint32_t seed = 12345;
  auto next = [&seed](size_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % range);
  };
  for (int round = 0; round < 40; ++round) {
    std::string body;
    for (int line = 0; line < 40; ++line) {
      body += " " + mnemonics[next(mnemonics.size())];
      const size_t count = next(5);
      for (size_t k = 0; k < count; ++k) body += (k == 0 ? " " : "") + pieces[next(pieces.size())];
      body += " \n";  // an apostrophe just before the line end would take the line end along
    }
    SCOPED_TRACE(body);
    const auto result =
        assemble(" JP LATER\n" + body + " JP LATER\nLATER: NOP\n .EQU VAL,0x5555\n");
    const auto& b = result.bytes;
    ASSERT_GE(b.size(), 7u);
    const size_t later = b.size() - 1;
    const std::string target = lowHigh(later);
    EXPECT_EQ(hexBytes({b.begin(), b.begin() + 3}), "C3 " + target);
    EXPECT_EQ(hexBytes({b.end() - 4, b.end()}), "C3 " + target + " 00");
    for (const auto& d : result.diagnostics) EXPECT_NE(d.message, 21);
  }
}
