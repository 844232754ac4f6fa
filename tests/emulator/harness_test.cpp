// The harness itself: the object readers must reject what a broken writer could produce, and
// the machine must run, stop and report what programs do.
#include <gtest/gtest.h>

#include "object_image.h"
#include "z80_machine.h"

namespace asm180::test::emu {
namespace {

struct ReadCase {
  const char* text;
  const char* error;  // "" when the text must read cleanly; else a part of the error text
};

TEST(ObjectReader, AcceptsWellFormedFilesAndNamesTheFirstBadLine) {
  const ReadCase cases[] = {
      {":020100003E01BE\r\n:00010001FE\r\n", ""},
      {"S10501003E01BA\r\nS9030100FB\r\n", ""},
      {"\r\n:020100003E01BE\r\n:00010001FE\r\n", ""},  // segment files begin with a line end
      {":020100003E01BE\n:00010001FE", ""},
      {":020100003E01BF\r\n:00010001FE\r\n", "line 1 \":020100003E01BF\": checksum wrong"},
      {"S10501003E01BB\r\nS9030100FB\r\n", "checksum wrong"},
      {":030100003E01BE\r\n:00010001FE\r\n", "length field"},
      {"S10601003E01BA\r\nS9030100FB\r\n", "count field"},
      {":020100003E01BE\r\n", "no end record"},
      {":00010001FE\r\n:020100003E01BE\r\n", "line 2 \":020100003E01BE\": record after the end"},
      {":020100003G01BE\r\n:00010001FE\r\n", "hexadecimal"},
      {":020100023E01BC\r\n:00010001FE\r\n", "record type"},
      {"S5030000FC\r\n", "not an S1 or S9"},
      {"020100003E01BE\r\n", "does not begin with ':'"},
      {"", "empty"},
  };
  for (const auto& c : cases) {
    ObjectImage image;
    std::string err = readObject(c.text, image);
    if (*c.error == 0)
      EXPECT_EQ(err, "") << c.text;
    else
      EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " gave: " << err;
  }
}

TEST(ObjectReader, PlacesBytesAtTheirAddressesInBothFormats) {
  ObjectImage intel, motorola;
  ASSERT_EQ(readIntelHex(":020100003E01BE\r\n:0300100076C9AA04\r\n:00010001FE\r\n", intel), "");
  ASSERT_EQ(readSRecords("S10501003E01BA\r\nS106001076C9AA00\r\nS9030100FB\r\n", motorola),
            "");
  for (const ObjectImage* image : {&intel, &motorola}) {
    EXPECT_EQ(image->bytes(0x0100, 2), (std::vector<uint8_t>{0x3E, 0x01}));
    EXPECT_EQ(image->bytes(0x0010, 3), (std::vector<uint8_t>{0x76, 0xC9, 0xAA}));
    EXPECT_EQ(image->writtenCount(), 5u);
    EXPECT_EQ(image->start, 0x0100);
    EXPECT_EQ(image->dataRecords, 2u);
  }
  EXPECT_EQ(intel.memory, motorola.memory);
}

TEST(ObjectReader, RecordRunningPastTheTopWrapsToZero) {
  ObjectImage image;
  // Three bytes at FFFE: FFFE, FFFF, 0000.
  ASSERT_EQ(readIntelHex(":03FFFE00010203FA\r\n:00000001FF\r\n", image), "");
  EXPECT_EQ(image.byte(0xFFFE), 1);
  EXPECT_EQ(image.byte(0xFFFF), 2);
  EXPECT_EQ(image.byte(0x0000), 3);
}

TEST(ObjectReader, SegmentFilesShareOneImageAndOneStartAddress) {
  ObjectImage image;
  ASSERT_EQ(readObject("\r\n:010000007689\r\n:00010001FE\r\n", image), "");
  ASSERT_EQ(readObject("\r\n:01800000552A\r\n:00010001FE\r\n", image), "");
  EXPECT_EQ(image.byte(0x8000), 0x55);
  EXPECT_EQ(image.overlaps, 0u);
  ObjectImage other = image;
  EXPECT_NE(readObject(":00020001FD\r\n", other).find("end address differs"), std::string::npos);
  // The same byte placed twice is counted: two segments must never share memory.
  ASSERT_EQ(readObject(":01800000552A\r\n:00010001FE\r\n", image), "");
  EXPECT_EQ(image.overlaps, 1u);
}

ObjectImage imageOf(uint16_t address, std::vector<uint8_t> code, uint16_t start) {
  ObjectImage image;
  for (size_t i = 0; i < code.size(); ++i) image.memory[address + i] = code[i];
  image.start = start;
  return image;
}

TEST(Machine, RunsFromTheStartAddressToHaltAndRecordsOutput) {
  EMULATOR_REQUIRED();
  // LD A,'O' / OUT (1),A / LD A,'K' / OUT (1),A / LD HL,1234H / LD (8000H),HL / HALT
  Machine m(imageOf(0x0100,
                    {0x3E, 'O', 0xD3, 0x01, 0x3E, 'K', 0xD3, 0x01, 0x21, 0x34, 0x12, 0x22, 0x00,
                     0x80, 0x76},
                    0x0100));
  EXPECT_EQ(m.run(), StopReason::Halted);
  EXPECT_EQ(m.output(1), "OK");
  EXPECT_EQ(m.reg(Reg::HL), 0x1234);
  EXPECT_EQ(m.word(0x8000), 0x1234);
  EXPECT_EQ(m.mem(0x8000), 0x34);
  EXPECT_EQ(m.steps(), 7u);
}

TEST(Machine, StopsAtTheStepLimitInAnEndlessLoopAndReadsQueuedInput) {
  EMULATOR_REQUIRED();
  // IN A,(2) / LD B,A / IN A,(2) / LD C,A / IN A,(2) / JR * (to itself)
  Machine m(imageOf(0, {0xDB, 0x02, 0x47, 0xDB, 0x02, 0x4F, 0xDB, 0x02, 0x18, 0xFE}, 0));
  m.queueInput(2, "xy");
  EXPECT_EQ(m.run(1000), StopReason::StepLimit);
  EXPECT_EQ(m.steps(), 1000u);
  EXPECT_EQ(m.reg(Reg::BC), 'x' << 8 | 'y');
  EXPECT_EQ(m.a(), 0xFF);
}

TEST(Machine, StepLimitEndsARunThroughEndlessPrefixBytes) {
  EMULATOR_REQUIRED();
  ObjectImage image;
  image.memory.fill(0xDD);
  Machine m(image);
  EXPECT_EQ(m.run(1000), StopReason::StepLimit);
}

TEST(Machine, InterruptWakesAHaltedProgram) {
  EMULATOR_REQUIRED();
  // 0000: IM 1 / EI / HALT / LD A,B / HALT      0038: INC B / EI / RETI
  ObjectImage image = imageOf(0, {0xED, 0x56, 0xFB, 0x76, 0x78, 0x76}, 0);
  image.memory[0x38] = 0x04;
  image.memory[0x39] = 0xFB;
  image.memory[0x3A] = 0xED;
  image.memory[0x3B] = 0x4D;
  Machine m(image);
  m.setReg(Reg::SP, 0x9000);
  m.setReg(Reg::BC, 0);
  ASSERT_EQ(m.run(), StopReason::Halted);
  ASSERT_TRUE(m.interrupt(0xFF));
  ASSERT_EQ(m.run(), StopReason::Halted);
  EXPECT_EQ(m.a(), 1);
}

}  // namespace
}  // namespace asm180::test::emu
