// How long the instructions take on the two CPUs: the states of every instruction form on the
// Z80 and on the HD64180, found from the bytes the assembler wrote for a statement, and the
// sums of a run of statements. It knows nothing of the assembler; a caller that holds a
// statement's bytes (an editor's hover, a selection) asks it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace asm180::timing {

// Where an instruction leaves the program counter.
enum class Flow : uint8_t {
  Next,      // on to the next instruction
  Jump,      // JP, JR, JP (HL)
  JumpIf,    // JP cc, JR cc, DJNZ
  Call,      // CALL, RST
  CallIf,    // CALL cc
  Return,    // RET, RETI, RETN
  ReturnIf,  // RET cc
  Repeat,    // a block instruction, which runs again until its count is done
};

// A branch that a condition decides.
constexpr bool conditional(Flow f) {
  return f == Flow::JumpIf || f == Flow::CallIf || f == Flow::ReturnIf;
}

// The states of one instruction on one CPU; 0 where that CPU has no such instruction (the
// HD64180's own on the Z80; the Z80's undocumented ones on the HD64180, which traps on them).
struct States {
  uint8_t states = 0;  // a conditional branch not taken; a block instruction's last pass
  uint8_t taken = 0;   // the branch taken; a pass that repeats; `states` for all others
  bool known() const { return states != 0; }
  bool operator==(const States&) const = default;
};

struct InstructionTiming {
  Flow flow = Flow::Next;
  uint8_t length = 0;  // bytes
  States z80;
  States hd64180;
};

// The timing of the one instruction that `bytes` hold, all of them and no more, with its
// prefixes (CB, ED, DD, FD, and DD CB d op): none for bytes that are no instruction the
// assembler writes. A data directive's bytes are no instruction, even when they read as one:
// the caller leaves them out.
std::optional<InstructionTiming> timeInstruction(std::span<const uint8_t> bytes);

// The N of a comment that says `[t=N]` (N of one to six decimal digits, the t in either case):
// the states of what a CALL or a jump leads to, which the sums add where that branch is
// taken. The first such mark counts; none when the text has none.
std::optional<uint32_t> commentStates(std::string_view comment);

// One statement of a run of statements, as the assembler wrote it. The run in memory places a
// data statement at its line with no column, an instruction at its column.
struct TimedStatement {
  std::span<const uint8_t> bytes;
  bool instruction = true;   // false for a data directive's bytes, which take no time
  std::string_view comment;  // its comment, "" for none
};

// The sums of one CPU.
struct Sum {
  uint64_t notTaken = 0;   // every conditional branch not taken, every block instruction once
  uint64_t lastTaken = 0;  // the same with the last conditional branch taken
  bool complete = true;    // false when a statement has no timing on this CPU
  bool operator==(const Sum&) const = default;
};

struct SelectionTiming {
  uint32_t bytes = 0;
  bool conditionalBranch = false;  // there is one, and `lastTaken` takes it
  Sum z80;
  Sum hd64180;
};

// The sums of the statements in their order. The N of a `[t=N]` comment on a CALL or a jump
// counts in a sum where the branch is taken: always for an unconditional one, and for the
// last conditional branch in `lastTaken`; it is the same for both CPUs. An instruction whose
// bytes give no timing leaves both sums incomplete.
SelectionTiming timeSelection(std::span<const TimedStatement> statements);

}  // namespace asm180::timing
