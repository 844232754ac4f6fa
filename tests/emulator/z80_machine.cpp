#include "z80_machine.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#if ASM180_HAVE_Z80EX
#include <z80ex/z80ex.h>
#endif

namespace asm180::test::emu {

bool emulatorAvailable() { return ASM180_HAVE_Z80EX != 0; }

#ifndef ASM180_EMULATOR_REQUIRED_IN_CI
#define ASM180_EMULATOR_REQUIRED_IN_CI 0
#endif

bool emulatorRequiredByCi() {
  const char* ci = std::getenv("CI");
  return ASM180_EMULATOR_REQUIRED_IN_CI != 0 && ci != nullptr && std::string_view(ci) == "true";
}

#if ASM180_HAVE_Z80EX

struct Machine::Callbacks {
  static Machine& self(void* data) { return *static_cast<Machine*>(data); }
  static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* data) {
    return self(data).memory_[addr];
  }
  static void write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* data) {
    self(data).memory_[addr] = value;
  }
  static Z80EX_BYTE portRead(Z80EX_CONTEXT*, Z80EX_WORD port, void* data) {
    auto& queue = self(data).input_[static_cast<uint8_t>(port)];
    if (queue.empty()) return 0xFF;
    uint8_t b = queue.front();
    queue.pop_front();
    return b;
  }
  static void portWrite(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* data) {
    self(data).outputs_.emplace_back(static_cast<uint8_t>(port), value);
  }
  static Z80EX_BYTE intRead(Z80EX_CONTEXT*, void* data) { return self(data).bus_; }
};

namespace {
Z80EX_CONTEXT* context(void* cpu) { return static_cast<Z80EX_CONTEXT*>(cpu); }

constexpr Z80_REG_T kRegs[] = {regAF, regBC, regDE, regHL, regAF_, regBC_, regDE_, regHL_, regIX,
                               regIY, regPC, regSP, regI,  regR,  regIM,  regIFF1, regIFF2};
}  // namespace

Machine::Machine(const ObjectImage& image) : memory_(image.memory) {
  cpu_ = z80ex_create(&Callbacks::read, this, &Callbacks::write, this, &Callbacks::portRead, this,
                      &Callbacks::portWrite, this, &Callbacks::intRead, this);
  if (cpu_ == nullptr) throw std::runtime_error("z80ex_create failed");
  z80ex_reset(context(cpu_));
  z80ex_set_reg(context(cpu_), regPC, image.start);
  // A stack at the top of memory, as a monitor would leave it, so that programs which set no
  // stack pointer of their own can still call.
  z80ex_set_reg(context(cpu_), regSP, 0x0000);
}

Machine::~Machine() { z80ex_destroy(context(cpu_)); }

StopReason Machine::run(uint64_t stepLimit) {
  for (uint64_t n = 0; n < stepLimit; ++n) {
    if (z80ex_doing_halt(context(cpu_))) return StopReason::Halted;
    z80ex_step(context(cpu_));
    // Prefix bytes are steps of their own in the library; count whole instructions. A run of
    // prefixes (a program lost in DD bytes) still counts, so that the limit always ends it.
    for (int prefixes = 0; prefixes < 4 && z80ex_last_op_type(context(cpu_)) != 0; ++prefixes)
      z80ex_step(context(cpu_));
    ++steps_;
  }
  return z80ex_doing_halt(context(cpu_)) ? StopReason::Halted : StopReason::StepLimit;
}

uint32_t Machine::step() {
  uint32_t states = static_cast<uint32_t>(z80ex_step(context(cpu_)));
  for (int prefixes = 0; prefixes < 4 && z80ex_last_op_type(context(cpu_)) != 0; ++prefixes)
    states += static_cast<uint32_t>(z80ex_step(context(cpu_)));
  ++steps_;
  return states;
}

bool Machine::interrupt(uint8_t bus) {
  bus_ = bus;
  return z80ex_int(context(cpu_)) != 0;
}

uint16_t Machine::reg(Reg r) const {
  return z80ex_get_reg(context(cpu_), kRegs[static_cast<int>(r)]);
}

void Machine::setReg(Reg r, uint16_t value) {
  z80ex_set_reg(context(cpu_), kRegs[static_cast<int>(r)], value);
}

#else

struct Machine::Callbacks {};
Machine::Machine(const ObjectImage& image) : memory_(image.memory) {
  throw std::runtime_error("built without libz80ex");
}
Machine::~Machine() = default;
StopReason Machine::run(uint64_t) { return StopReason::StepLimit; }
uint32_t Machine::step() { return 0; }
bool Machine::interrupt(uint8_t) { return false; }
uint16_t Machine::reg(Reg) const { return 0; }
void Machine::setReg(Reg, uint16_t) {}

#endif

uint16_t Machine::word(uint16_t address) const {
  return static_cast<uint16_t>(memory_[address] | memory_[static_cast<uint16_t>(address + 1)] << 8);
}

uint32_t Machine::dword(uint16_t address) const {
  return word(address) | static_cast<uint32_t>(word(static_cast<uint16_t>(address + 2))) << 16;
}

std::vector<uint8_t> Machine::bytes(uint16_t address, size_t count) const {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(memory_[static_cast<uint16_t>(address + i)]);
  return out;
}

std::string Machine::output(uint8_t port) const {
  std::string text;
  for (auto [p, v] : outputs_)
    if (p == port) text += static_cast<char>(v);
  return text;
}

void Machine::queueInput(uint8_t port, const std::string& bytes) {
  for (char c : bytes) input_[port].push_back(static_cast<uint8_t>(c));
}

}  // namespace asm180::test::emu
