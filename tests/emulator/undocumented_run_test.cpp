// The undocumented instructions of --undocumented, run on the emulated Z80: each does to the
// registers, the memory and the ports what its name says.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program_build.h"
#include "z80_machine.h"

namespace asm180::test::emu {
namespace {

TEST(UndocumentedInstructions, DoWhatTheirNamesSay) {
  EMULATOR_REQUIRED();
  const std::string source =
      "        .ORG    0\n"
      "        LD      IX,1234H\n"
      "        LD      IY,0ABCDH\n"
      "        LD      IXH,56H\n"  // IX 5634
      "        LD      A,IYL\n"    // A CD
      "        ADD     A,XL\n"     // A 01, carry
      "        LD      YH,A\n"     // IY 01CD
      "        INC     IXL\n"      // IX 5635
      "        LD      B,81H\n"
      "        SLL     B\n"        // B 03: bit 7 to the carry, 1 into bit 0
      "        LD      HL,VALUE\n"
      "        SL1     (HL)\n"     // 40 -> 81
      "        LD      C,10H\n"
      "        OUT     (C),0\n"
      "        LD      C,20H\n"
      "        IN      F,(C)\n"    // the flags of the byte read; A keeps its value
      "        HALT\n"
      "VALUE:  .DB     40H\n";
  BuildMode mode;
  mode.undocumented = true;
  const Build build = buildSource("undoc.asm", source, mode);
  ASSERT_EQ(build.run.status, 0) << build.describe();
  ASSERT_EQ(build.error, "");

  Machine m(build.image);
  m.queueInput(0x20, std::string(1, '\0'));
  ASSERT_EQ(m.run(), StopReason::Halted);
  EXPECT_EQ(m.reg(Reg::IX), 0x5635);
  EXPECT_EQ(m.reg(Reg::IY), 0x01CD);
  EXPECT_EQ(m.a(), 0x01);
  EXPECT_EQ(m.reg(Reg::BC) >> 8, 0x03);
  EXPECT_EQ(m.mem(0x0025), 0x81);
  const std::vector<std::pair<uint8_t, uint8_t>> outputs = {{0x10, 0x00}};
  EXPECT_EQ(m.outputs(), outputs);
  // 0 read: zero and even parity set, sign clear.
  EXPECT_EQ(m.f() & 0xC4, 0x44);
}

}  // namespace
}  // namespace asm180::test::emu
