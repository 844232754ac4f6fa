// The HD64180 additions cannot run on the emulated Z80, so their encodings are checked as a
// table: the bytes beside each row were produced by the GNU assembler for the Z180
// (z80-unknown-coff-as -march=z180) and are kept here as data, so that asm180 is checked
// against them on every run; a second test re-derives the table with that tool where it is
// installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_build.h"
#include "test_support.h"

namespace asm180::test::emu {
namespace {

struct Row {
  const char* source;  // as written for asm180
  const char* gnu;     // the same instruction for the GNU assembler
  std::vector<uint8_t> bytes;
};

// Rows naming FWD use a port or immediate defined after them (5AH), so their operand reaches
// pass 2; the GNU assembler is given the literal value.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"IN0 A,(3FH)", "IN0 A,(3FH)", {0xED, 0x38, 0x3F}},
      {"IN0 B,(0)", "IN0 B,(0)", {0xED, 0x00, 0x00}},
      {"IN0 C,(80H)", "IN0 C,(80H)", {0xED, 0x08, 0x80}},
      {"IN0 D,(0FFH)", "IN0 D,(0FFH)", {0xED, 0x10, 0xFF}},
      {"IN0 E,(1)", "IN0 E,(1)", {0xED, 0x18, 0x01}},
      {"IN0 H,(10H)", "IN0 H,(10H)", {0xED, 0x20, 0x10}},
      {"IN0 L,(20H)", "IN0 L,(20H)", {0xED, 0x28, 0x20}},
      {"OUT0 (3FH),A", "OUT0 (3FH),A", {0xED, 0x39, 0x3F}},
      {"OUT0 (0),B", "OUT0 (0),B", {0xED, 0x01, 0x00}},
      {"OUT0 (80H),C", "OUT0 (80H),C", {0xED, 0x09, 0x80}},
      {"OUT0 (0FFH),D", "OUT0 (0FFH),D", {0xED, 0x11, 0xFF}},
      {"OUT0 (1),E", "OUT0 (1),E", {0xED, 0x19, 0x01}},
      {"OUT0 (10H),H", "OUT0 (10H),H", {0xED, 0x21, 0x10}},
      {"OUT0 (20H),L", "OUT0 (20H),L", {0xED, 0x29, 0x20}},
      {"TST A", "TST A", {0xED, 0x3C}},
      {"TST B", "TST B", {0xED, 0x04}},
      {"TST C", "TST C", {0xED, 0x0C}},
      {"TST D", "TST D", {0xED, 0x14}},
      {"TST E", "TST E", {0xED, 0x1C}},
      {"TST H", "TST H", {0xED, 0x24}},
      {"TST L", "TST L", {0xED, 0x2C}},
      {"TST (HL)", "TST (HL)", {0xED, 0x34}},
      {"TST 80H", "TST 80H", {0xED, 0x64, 0x80}},
      {"TST 0", "TST 0", {0xED, 0x64, 0x00}},
      {"TST 0FFH", "TST 0FFH", {0xED, 0x64, 0xFF}},
      {"TSTIO 12H", "TSTIO 12H", {0xED, 0x74, 0x12}},
      {"TSTIO 0FFH", "TSTIO 0FFH", {0xED, 0x74, 0xFF}},
      {"MLT BC", "MLT BC", {0xED, 0x4C}},
      {"MLT DE", "MLT DE", {0xED, 0x5C}},
      {"MLT HL", "MLT HL", {0xED, 0x6C}},
      {"MLT SP", "MLT SP", {0xED, 0x7C}},
      {"SLP", "SLP", {0xED, 0x76}},
      {"OTIM", "OTIM", {0xED, 0x83}},
      {"OTIMR", "OTIMR", {0xED, 0x93}},
      {"OTDM", "OTDM", {0xED, 0x8B}},
      {"OTDMR", "OTDMR", {0xED, 0x9B}},
      {"IN0 A,(FWD)", "IN0 A,(5AH)", {0xED, 0x38, 0x5A}},
      {"OUT0 (FWD),B", "OUT0 (5AH),B", {0xED, 0x01, 0x5A}},
      {"TST FWD", "TST 5AH", {0xED, 0x64, 0x5A}},
      {"TSTIO FWD", "TSTIO 5AH", {0xED, 0x74, 0x5A}},
  };
  return table;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
    s += b;
  }
  return s;
}

TEST(Hd64180Encodings, MatchTheGnuAssemblerForTheZ180) {
  // Each instruction at an address of its own, so that every row's bytes can be read back
  // alone and nothing may spill into the next row.
  std::string source;
  for (size_t i = 0; i < rows().size(); ++i)
    source += "        .ORG    " + std::to_string(i * 16) + "\n        " + rows()[i].source + "\n";
  source += "        .EQU    FWD,5AH\n";
  Build build = buildSource("hd64180.asm", source, BuildMode{});
  ASSERT_EQ(build.run.status, 0) << build.describe();
  ASSERT_EQ(build.error, "") << build.describe();
  for (size_t i = 0; i < rows().size(); ++i) {
    const Row& row = rows()[i];
    auto at = static_cast<uint16_t>(i * 16);
    EXPECT_EQ(hex(build.image.bytes(at, row.bytes.size())), hex(row.bytes)) << row.source;
    for (size_t k = 0; k < 16; ++k)
      EXPECT_EQ(build.image.written[at + k], k < row.bytes.size()) << row.source << " byte " << k;
  }
}

std::string gnuAssembler() {
  for (const char* path : {"/usr/bin/z80-unknown-coff-as", "/usr/local/bin/z80-unknown-coff-as"})
    if (fileExists(path)) return path;
  return "";
}

TEST(Hd64180Encodings, TableAgreesWithTheGnuAssemblerWhereInstalled) {
  std::string as = gnuAssembler();
  if (as.empty()) GTEST_SKIP() << "z80-unknown-coff-as not installed (binutils-z80)";
  std::string objcopy = as.substr(0, as.size() - 2) + "objcopy";
  TempDir dir;
  for (const Row& row : rows()) {
    writeFile(dir.file("row.s"), std::string(" ") + row.gnu + "\n");
    std::string command = "cd '" + dir.path() + "' && '" + as + "' -march=z180 -o row.o row.s" +
                          " && '" + objcopy + "' -O binary row.o row.bin";
    ASSERT_EQ(std::system(command.c_str()), 0) << row.gnu;
    std::string bin = readFile(dir.file("row.bin"));
    EXPECT_EQ(hex(std::vector<uint8_t>(bin.begin(), bin.end())), hex(row.bytes)) << row.gnu;
  }
}

}  // namespace
}  // namespace asm180::test::emu
