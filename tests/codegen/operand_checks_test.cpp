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

std::vector<int> messages(const Assembly& result) {
  std::vector<int> numbers;
  for (const auto& d : result.diagnostics) numbers.push_back(d.message);
  return numbers;
}

struct Case {
  const char* source;  // VAL is 5, defined at the end of the source
  const char* bytes;
  std::vector<int> messages;
};

// The edge cases of the encoders, and the forms whose bytes are not the standard encoding
// because the statement is wrong.
const std::vector<Case> kEdgeCases = {
    {"LD A,(5)+1", "3A 05 00", {7}},  // an operand that begins with "(" is indirect
    {"LD (IX+128),A", "DD 77 80", {50}},
    {"LD (IX-129),A", "DD 77 7F", {50}},
    {"LD (IX),A", "DD 77 00", {17, 24, 11}},  // no sign: 17 before the displacement
    {"LD (IX+5),VAL", "DD 36 05 05", {}},
    {"LD (IX+VAL),7", "DD 36 05 07", {}},
    {"LD (IX+5),256", "DD 36 05 00", {36}},
    {"LD (IX+200),300", "DD 36 C8 2C", {50, 36}},
    {"LD A,256", "3E 00", {36}},
    {"LD A,-129", "3E 7F", {36}},
    {"LD A,-128", "3E 80", {}},
    {"LD (HL),0xFF", "36 FF", {}},
    {"LD I,B", "ED 47", {17, 7}},
    {"LD (BC),B", "02", {17, 7}},
    {"ADD IX,IY", "", {17, 7}},
    {"ADD IY,HL", "", {17, 7}},
    {"ADD HL,IX", "", {17, 7}},
    {"ADD HL,AF", "", {17, 7}},
    {"ADC IX,BC", "DD 4A", {17}},  // no index forms: formed from ADC's own pair base
    {"SBC IY,IY", "FD 62", {17}},
    {"CP 256", "FE 00", {36}},
    {"INC 5", "00 05", {17}},  // no immediate form: opcode 00
    // A register that fits no form of INC or DEC is no immediate either: nothing written.
    {"INC AF", "", {17, 7}},
    {"DEC AF", "", {17, 7}},
    {"INC I", "", {17, 7}},
    {"DEC R", "", {17, 7}},
    {"INC NZ", "", {17, 7}},
    {"SUB AF", "D6 00", {24}},  // SUB has the immediate form: AF is a bad operand of it
    {"AND HL", "20", {17}},     // no pair form: pair base 00
    {"XOR IY", "FD 20", {17}},
    {"BIT 8,B", "CB 40", {51}},
    {"SET -1,(HL)", "CB FE", {51}},
    {"BIT 9,(IX+VAL)", "DD CB 05 4E", {51}},
    {"RES VAL,(IY+200)", "FD CB C8 AE", {50}},
    {"EX AF,AF", "08", {17}},
    {"EX AF,BC", "08", {17, 7}},
    {"EX (HL),HL", "E3", {17, 11, 19, 7}},
    {"EX DE,IX", "EB", {17, 7}},
    {"PUSH SP", "", {17, 7}},
    {"POP AF", "F1", {}},
    {"JP (5)", "", {17, 7}},
    {"CALL (HL)", "00", {17}},  // CALL has no indirect form: opcode 00
    {"CALL (IX)", "DD 00", {17}},
    {"JR PO,5", "18 FE", {24, 7}},  // PO is no condition of JR
    {"JR 130", "18 80", {50}},
    {"JR 0xFF81", "18 7F", {50}},
    {"DJNZ VAL+200", "10 CB", {50}},  // deferred: pass 2 checks
    {" .ORG 0x7FF0\n JR 0x8005", "18 13", {}},
    {" .ORG 0x8000\n JR 0x8010", "18 0E", {}},
    {" .ORG 0xFFF0\n JR 5", "18 13", {}},
    {"RST 3", "C7", {51}},
    {"RST 0x40", "C7", {51}},
    {"RST 38", "E7", {51}},
    {"RST VAL+4", "CF", {51}},
    {"IM 3", "ED 46", {38}},
    {"IM -1", "ED 46", {38}},
    {"IM VAL-3", "ED 5E", {}},
    {"IM VAL", "ED 46", {38}},
    {"IN A,(0FEh)", "DB FE", {}},
    {"IN A,(256)", "DB 00", {47}},
    {"IN A,(-1)", "DB FF", {47}},
    {"OUT (256),A", "D3 00", {47}},
    {"OUT (VAL+251),A", "D3 00", {47}},
    {"IN0 A,(3Fh)", "ED 38 3F", {}},
    {"OUT0 (3Fh),B", "ED 01 3F", {}},
    {"OUT0 (3Fh),HL", "ED 01 3F", {17, 7}},  // no register: field 0
    {"TST 256", "ED 64 00", {47}},
    {"TSTIO VAL-6", "ED 74 FF", {47}},
    {"TST (BC)", "ED 34", {17, 11, 7}},
    {"MLT AF", "", {17, 7}},
    {"MLT IX", "", {17, 7}},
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
    {"LD A B", "78", {19}},
    {"LD (HL) A", "77", {19}},
    {"LD (HL,A", "77", {11}},
    {"LD (IX+VAL,A", "DD 77 05", {11}},
    {"LD (IX VAL),A", "DD 77 05", {17}},
    {"LD SP,(VAL", "ED 7B 05 00", {11}},
    {"LD (VAL) HL", "22 05 00", {19}},
    {"LD BC VAL", "01 05 00", {19}},
    {"SUB (IY+VAL", "FD 96 05", {11}},
    {"SET 1 (HL)", "CB CE", {19}},
    {"JP NZ VAL", "C2 05 00", {19}},
    {"JP (HL", "E9", {11}},
    {"JR NZ", "20 FB", {19}},  // at address 3: the target 0 is -5 away
    {"EX (SP,HL", "E3", {11}},
    {"EX DE HL", "EB", {19}},
    {"IN A,5", "DB 05", {17, 11}},
    {"IN A,(VAL", "DB 05", {11}},
    {"OUT (VAL) A", "D3 05", {19}},
    {"IN0 B (VAL)", "ED 00 05", {19}},
    {"OUT0 VAL),C", "ED 09 05", {17}},
    // Wrong registers: nothing written, and a deferred operand dropped.
    {"LD (VAL),AF", "", {17, 7}},
    {"LD (VAL),(HL)", "", {17, 7}},
    {"BIT VAL,(BC)", "", {17, 7}},
    {"BIT VAL,AF", "", {17, 7}},
    {"SET VAL HL", "", {22, 19, 17}},
    {"LD 5,A", "", {17, 7}},
    {"LD B,(5)", "", {17, 7}},
    {"LD B,(BC)", "", {17, 7}},
    {"ADD A,(BC)", "", {17, 7}},
    {"ADD B,A", "", {17, 7}},
    {"RLC (BC)", "", {17, 11, 7}},
    {"RLC VAL", "", {17, 7}},
    {"CALL (VAL)", "", {17, 7}},
    {"IN HL,(C)", "", {17, 7}},
    {"IN B,(VAL)", "ED 40", {17, 11, 7}},
    {"OUT (C),HL", "", {17, 7}},
    {"IN0 HL,(VAL)", "", {17, 7}},
    {"PUSH (HL)", "", {17, 7}},
    {"EX HL,DE", "", {17, 7}},
    {"INC AF", "", {17, 7}},
    {"LD (IX+VAL),AF", "DD 36 05 00", {24}},
    // Stray tokens after a complete statement.
    {"NOP 5", "00", {7}},
    {"LD A,B C", "78", {7}},
    {"RET Z,VAL", "C8", {7}},
    {"JP VAL,VAL", "C3 05 00", {7}},
    {"BIT VAL,(IX+VAL) VAL", "DD CB 05 6E", {7}},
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
    std::vector<std::pair<int, int>> expected;  // (message, column)
  };
  const std::vector<ColumnCase> cases = {
      {" LD (HL,A", {{11, 8}}},
      {" LD A B", {{19, 7}}},
      {" PUSH SP", {{17, 8}, {7, 8}}},
      {" INC AF", {{17, 7}, {7, 7}}},
      {" BIT 8,B", {{51, 7}}},
      {" OUT (256),A", {{47, 10}}},
      {" LD (IX+128),A", {{50, 12}}},
      {" BIT 8,(IX+200)", {{50, 15}, {51, 7}}},
      {" IM 3", {{38, 6}}},
      {" RST 3", {{51, 7}}},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = assemble(std::string(c.source) + "\n");
    std::vector<std::pair<int, int>> got;
    for (const auto& d : result.diagnostics) got.emplace_back(d.message, d.column);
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
