// Every documented Z80 instruction form, assembled by asm180 and by the GNU assembler for the
// Z80, must give the same bytes. The rows are generated; each instruction stands at an address
// of its own (a multiple of 8), so that the two images are compared window by window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_build.h"
#include "test_support.h"

namespace asm180::test::emu {
namespace {

// Builds the rows by crossing operand lists with mnemonics, mostly with values from the ends of
// their ranges. No row here depends on its own address, so the order is free, and a form that
// turns up twice, such as LD HL,(1234H), merely takes a second window.
std::vector<std::string> z80Forms() {
  const std::vector<std::string> r = {"B", "C", "D", "E", "H", "L", "A"};
  const std::vector<std::string> index = {"IX", "IY"};
  // The displacement is one signed byte, so both limits are present: +127 encodes as 7FH and -128
  // as 80H.
  const std::vector<std::string> disp = {"+0", "+5", "-1", "+127", "-128"};
  const std::vector<std::string> conditions = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
  const std::vector<std::string> pairs = {"BC", "DE", "HL", "SP"};
  std::vector<std::string> f;
  // Adds ten rows a call, two index registers by five displacements. With "LD B," before and
  // nothing after, the first is LD B,(IX+0); with "LD " and ",B" it is LD (IX+0),B.
  auto indexed = [&](const std::string& before, const std::string& after) {
    for (const auto& x : index)
      for (const auto& d : disp) f.push_back(before + "(" + x + d + ")" + after);
  };
  // Loads.
  for (const auto& a : r) {
    // `r` holds registers only. (HL) gets rows of its own below, because LD (HL),(HL) does not
    // exist: its place in the opcode table, 76H, is HALT.
    for (const auto& b : r) f.push_back("LD " + a + "," + b);
    f.push_back("LD " + a + ",0");
    f.push_back("LD " + a + ",0FFH");
    f.push_back("LD " + a + ",-128");
    f.push_back("LD " + a + ",(HL)");
    f.push_back("LD (HL)," + a);
    indexed("LD " + a + ",", "");
    indexed("LD ", "," + a);
  }
  f.push_back("LD (HL),5AH");
  indexed("LD ", ",0A5H");
  for (const char* s : {"LD A,(BC)", "LD A,(DE)", "LD A,(1234H)", "LD (BC),A", "LD (DE),A",
                        "LD (1234H),A", "LD A,I", "LD A,R", "LD I,A", "LD R,A", "LD SP,HL",
                        "LD SP,IX", "LD SP,IY", "LD HL,(1234H)", "LD (1234H),HL", "LD IX,(1234H)",
                        "LD (1234H),IX", "LD IY,(1234H)", "LD (1234H),IY", "LD IX,0ABCDH",
                        "LD IY,0ABCDH"})
    f.push_back(s);
  for (const auto& p : pairs) {
    f.push_back("LD " + p + ",0ABCDH");
    f.push_back("LD " + p + ",(1234H)");
    f.push_back("LD (1234H)," + p);
  }
  // Stack and exchanges.
  for (const char* p : {"BC", "DE", "HL", "AF", "IX", "IY"}) {
    f.push_back(std::string("PUSH ") + p);
    f.push_back(std::string("POP ") + p);
  }
  for (const char* s : {"EX AF,AF'", "EX DE,HL", "EX (SP),HL", "EX (SP),IX", "EX (SP),IY", "EXX"})
    f.push_back(s);
  // Arithmetic and logic.
  for (const char* op : {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "}) {
    std::string o = op;
    for (const auto& a : r) f.push_back(o + a);
    f.push_back(o + "(HL)");
    f.push_back(o + "0");
    f.push_back(o + "0FFH");
    // A negative operand must wrap to its byte, so this row and the 0FFH row above both end in FF.
    f.push_back(o + "-1");
    indexed(o, "");
  }
  for (const char* op : {"INC ", "DEC "}) {
    std::string o = op;
    for (const auto& a : r) f.push_back(o + a);
    f.push_back(o + "(HL)");
    indexed(o, "");
    for (const auto& p : pairs) f.push_back(o + p);
    f.push_back(o + "IX");
    f.push_back(o + "IY");
  }
  for (const auto& p : pairs) {
    f.push_back("ADD HL," + p);
    f.push_back("ADC HL," + p);
    f.push_back("SBC HL," + p);
  }
  // Under an index prefix the register takes the place of HL, also as the source: ADD IX,IX exists
  // while ADD IX,HL does not. That is why `x` stands in the list and `pairs` cannot be used.
  for (const auto& x : index)
    for (const std::string& p : {std::string("BC"), std::string("DE"), x, std::string("SP")})
      f.push_back("ADD " + x + "," + p);
  // Rotates, shifts and bits.
  for (const char* op : {"RLC ", "RRC ", "RL ", "RR ", "SLA ", "SRA ", "SRL "}) {
    std::string o = op;
    for (const auto& a : r) f.push_back(o + a);
    f.push_back(o + "(HL)");
    indexed(o, "");
  }
  // Three operations by eight bit numbers by twelve operands give 288 rows, so the indexed
  // operands use just two displacements here.
  for (const char* op : {"BIT ", "RES ", "SET "})
    for (int b = 0; b < 8; ++b) {
      std::string o = op + std::to_string(b) + ",";
      for (const auto& a : r) f.push_back(o + a);
      f.push_back(o + "(HL)");
      for (const auto& x : index) {
        f.push_back(o + "(" + x + "+3)");
        f.push_back(o + "(" + x + "-128)");
      }
    }
  // Fixed opcodes.
  for (const char* s : {"NOP", "HALT", "DI", "EI", "DAA", "CPL", "CCF", "SCF", "NEG", "RLCA",
                        "RRCA", "RLA", "RRA", "RLD", "RRD", "RETI", "RETN", "LDI", "LDIR", "LDD",
                        "LDDR", "CPI", "CPIR", "CPD", "CPDR", "INI", "INIR", "IND", "INDR", "OUTI",
                        "OTIR", "OUTD", "OTDR", "IM 0", "IM 1", "IM 2"})
    f.push_back(s);
  // Control transfer. Relative targets are absolute addresses; the caller places each row.
  for (const char* s : {"JP 1234H", "CALL 1234H", "RET", "JP (HL)", "JP (IX)", "JP (IY)"})
    f.push_back(s);
  for (const auto& c : conditions) {
    f.push_back("JP " + c + ",1234H");
    f.push_back("CALL " + c + ",1234H");
    f.push_back("RET " + c);
  }
  // The operand is the restart address in decimal, 0 to 56 in steps of 8, not the restart number.
  for (int p = 0; p < 64; p += 8) f.push_back("RST " + std::to_string(p));
  // Input and output.
  for (const auto& a : r) {
    f.push_back("IN " + a + ",(C)");
    f.push_back("OUT (C)," + a);
  }
  f.push_back("IN A,(0FEH)");
  f.push_back("OUT (0FEH),A");
  return f;
}

// Relative branches to a fixed distance from the row's own address, "@" standing for it:
// "*" in asm180, "." for the GNU assembler.
std::vector<std::string> relativeForms() {
  std::vector<std::string> f;
  // `d` is the displacement byte expected in the code. The processor counts it from the end of the
  // two-byte instruction, hence the 2 added to reach the target: d = -2 gives "@+0", a jump to
  // itself, and d = -128 gives "@+-126", the farthest target backwards.
  for (const char* op : {"JR ", "JR NZ,", "JR Z,", "JR NC,", "JR C,", "DJNZ "})
    for (int d : {0, 1, -2, 127, -128, 64, -64}) f.push_back(std::string(op) + "@+" + std::to_string(2 + d));
  return f;
}

// Works on its own copy, so the caller's row keeps its "@" and can be used for both assemblers.
// Rows without one come back unchanged.
std::string withHere(std::string row, char here) {
  for (char& c : row)
    if (c == '@') c = here;
  return row;
}

// Looks in two fixed directories, not along PATH, and the first hit wins. An empty result means
// the tool is absent, which makes the test skip.
std::string gnuTool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    std::string path = std::string(dir) + "z80-unknown-coff-" + name;
    if (fileExists(path)) return path;
  }
  return "";
}

// Writes the same rows in both dialects, assembles each source once, and compares the results in
// windows of eight bytes. Row i owns addresses i * 8 to i * 8 + 7, so a wrong instruction length
// in one row cannot shift the rows after it.
TEST(Z80Encodings, AgreeWithTheGnuAssemblerForEveryDocumentedForm) {
  std::string as = gnuTool("as"), objcopy = gnuTool("objcopy");
  if (as.empty() || objcopy.empty()) GTEST_SKIP() << "binutils-z80 is not installed";
  std::vector<std::string> rows = z80Forms();
  auto relative = relativeForms();
  // Relative rows go last, at addresses far above 126, so that even the farthest backward target
  // stays above zero.
  rows.insert(rows.end(), relative.begin(), relative.end());

  std::string ours, theirs;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Row 3, for example, is placed at 24 in both sources. No Z80 instruction is longer than four
    // bytes, so eight leave room to spare.
    ours += "        .ORG    " + std::to_string(i * 8) + "\n        " + withHere(rows[i], '*') + "\n";
    theirs += " .org " + std::to_string(i * 8) + "\n " + withHere(rows[i], '.') + "\n";
  }
  Build build = buildSource("forms.asm", ours, BuildMode{});
  ASSERT_EQ(build.run.status, 0) << build.describe();
  ASSERT_EQ(build.error, "");

  TempDir dir;
  writeFile(dir.file("forms.s"), theirs);
  // The steps are chained with &&, so the status is zero only if the directory change, the
  // assembler and objcopy all succeed.
  std::string command = "cd '" + dir.path() + "' && '" + as + "' -o forms.o forms.s && '" +
                        objcopy + "' -O binary forms.o forms.bin";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bin = readFile(dir.file("forms.bin"));
  // The last row is a two-byte DJNZ, so its window would otherwise reach past the end of the
  // string in the loop below.
  bin.resize(rows.size() * 8, '\0');  // objcopy ends the file at the last byte written

  int mismatches = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string a, b;
    char hex[4];
    // The whole window is compared, not just the instruction, so surplus bytes from either
    // assembler show up as well.
    for (size_t k = 0; k < 8; ++k) {
      std::snprintf(hex, sizeof hex, " %02X", build.image.memory[i * 8 + k]);
      a += hex;
      std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(bin[i * 8 + k]));
      b += hex;
    }
    // The count goes up only for differing rows and continues past 40, where the printing stops,
    // so the final check still gives the full total.
    if (a != b && ++mismatches <= 40) ADD_FAILURE() << rows[i] << ": asm180" << a << ", GNU" << b;
  }
  EXPECT_EQ(mismatches, 0) << "of " << rows.size() << " forms";
}

}  // namespace
}  // namespace asm180::test::emu
