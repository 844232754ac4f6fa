// An emulated Z80 with 64 KiB of RAM and I/O ports, for running assembled programs.
// Built on libz80ex; where the library was not found at configure time the machine cannot be
// made and the tests that need it skip themselves (see EMULATOR_REQUIRED), except in CI.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "object_image.h"

#ifndef ASM180_HAVE_Z80EX
#define ASM180_HAVE_Z80EX 0
#endif

#if ASM180_HAVE_Z80EX
#define EMULATOR_REQUIRED() (void)0
#else
// CI installs the library, so there a missing one is a failure rather than a quiet skip.
#define EMULATOR_REQUIRED()                                                                   \
  do {                                                                                        \
    if (::asm180::test::emu::emulatorRequiredByCi())                                          \
      GTEST_FAIL() << "libz80ex was not found when the tests were configured, and CI=true "   \
                      "requires the emulator tests to run (apt-get install libz80ex-dev)";    \
    GTEST_SKIP()                                                                              \
        << "libz80ex was not found when the tests were configured (apt-get install libz80ex-dev)"; \
  } while (false)
#endif

namespace asm180::test::emu {

bool emulatorAvailable();
// True when the environment says CI (CI=true) and the build is a native one.
bool emulatorRequiredByCi();

enum class Reg { AF, BC, DE, HL, AF_, BC_, DE_, HL_, IX, IY, PC, SP, I, R, IM, IFF1, IFF2 };

enum class StopReason { Halted, StepLimit };

class Machine {
 public:
  // Memory as the image has it; the program counter at the image's start address.
  explicit Machine(const ObjectImage& image);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Executes instructions until HALT or until `stepLimit` instructions have run.
  StopReason run(uint64_t stepLimit = 5'000'000);
  uint64_t steps() const { return steps_; }
  // Executes one instruction, its prefixes with it, and returns the T-states it took.
  uint32_t step();

  // A maskable interrupt with `bus` on the data bus (the vector low byte in mode 2, the
  // instruction in mode 0). Returns false when interrupts are disabled. A HALT ends with it.
  bool interrupt(uint8_t bus);

  uint16_t reg(Reg r) const;
  void setReg(Reg r, uint16_t value);
  uint8_t a() const { return static_cast<uint8_t>(reg(Reg::AF) >> 8); }
  uint8_t f() const { return static_cast<uint8_t>(reg(Reg::AF)); }

  uint8_t& mem(uint16_t address) { return memory_[address]; }
  uint8_t mem(uint16_t address) const { return memory_[address]; }
  uint16_t word(uint16_t address) const;  // low byte first, as the Z80 stores words
  uint32_t dword(uint16_t address) const;
  std::vector<uint8_t> bytes(uint16_t address, size_t count) const;

  // Every OUT as (port low byte, value), in order.
  const std::vector<std::pair<uint8_t, uint8_t>>& outputs() const { return outputs_; }
  // The bytes written to one port, as text.
  std::string output(uint8_t port) const;
  // Bytes an IN from a port returns, in turn; 0xFF once they are used up.
  void queueInput(uint8_t port, const std::string& bytes);

 private:
  struct Callbacks;
  std::array<uint8_t, 65536> memory_{};
  std::vector<std::pair<uint8_t, uint8_t>> outputs_;
  std::map<uint8_t, std::deque<uint8_t>> input_;
  uint8_t bus_ = 0xFF;
  uint64_t steps_ = 0;
  void* cpu_ = nullptr;
};

}  // namespace asm180::test::emu
