// The Z80 states of the timing table against the emulated Z80, which counts them as it runs:
// every form of the encoder tests that the Z80 has, the undocumented ones too, executed with a
// branch both taken and not taken and a block instruction both repeating and ending.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "instruction_forms.h"
#include "object_image.h"
#include "timing/timing.h"
#include "z80_machine.h"

namespace asm180::test::emu {
namespace {

using timing::Flow;

constexpr uint16_t kAt = 0x4000;

struct Outcome {
  uint32_t states = 0;
  bool branched = false;  // the program counter went elsewhere than to the next instruction
};

// One instruction on a machine whose memory is zero but for it. The pointers lead into zeroed
// memory; `counts` goes to BC, `flags` to F.
Outcome execute(const std::vector<uint8_t>& bytes, uint16_t counts, uint8_t flags) {
  ObjectImage image;
  for (size_t k = 0; k < bytes.size(); ++k) image.memory[kAt + k] = bytes[k];
  image.start = kAt;
  Machine m(image);
  m.setReg(Reg::AF, static_cast<uint16_t>(0x5500 | flags));  // A matches no byte CPIR meets
  m.setReg(Reg::BC, counts);
  m.setReg(Reg::HL, 0x6000);
  m.setReg(Reg::DE, 0x6100);
  m.setReg(Reg::IX, 0x6000);
  m.setReg(Reg::IY, 0x6000);
  m.setReg(Reg::SP, 0x8000);
  Outcome out;
  out.states = m.step();
  out.branched = m.reg(Reg::PC) != kAt + bytes.size();
  return out;
}

void checkOnTheEmulator(const std::vector<InstructionForm>& forms) {
  size_t executed = 0;
  for (const InstructionForm& form : forms) {
    const auto timing = timing::timeInstruction(form.bytes);
    ASSERT_TRUE(timing.has_value()) << form.source;
    if (!timing->z80.known()) continue;  // the HD64180's own
    SCOPED_TRACE(form.source);
    std::vector<uint8_t> bytes = form.bytes;
    // A relative branch to itself shows by where it went whether it was taken.
    if (bytes[0] == 0x10 || (bytes[0] & 0xE7) == 0x20 || bytes[0] == 0x18) bytes[1] = 0xFE;
    // B and BC 1 end a block instruction or a DJNZ in one pass, and 0 repeats them; all flags
    // clear and all set take every condition one way and the other.
    const Outcome one = execute(bytes, 0x0101, 0x00);
    const Outcome other = execute(bytes, 0x0001, 0xFF);
    for (const Outcome& o : {one, other}) {
      EXPECT_EQ(o.states, unsigned{o.branched ? timing->z80.taken : timing->z80.states})
          << (o.branched ? "branched" : "went on");
    }
    if (timing::conditional(timing->flow) || timing->flow == Flow::Repeat) {
      EXPECT_NE(one.branched, other.branched) << "both runs went the same way";
    }
    ++executed;
  }
  EXPECT_GT(executed, 0u);
}

TEST(InstructionStates, TheZ80StatesOfEveryDocumentedFormAreTheEmulatorsCount) {
  EMULATOR_REQUIRED();
  checkOnTheEmulator(documentedForms());
}

TEST(InstructionStates, TheZ80StatesOfTheUndocumentedFormsAreTheEmulatorsCount) {
  EMULATOR_REQUIRED();
  checkOnTheEmulator(undocumentedForms());
}

}  // namespace
}  // namespace asm180::test::emu
