// Fields of an instruction or data item whose value comes from an expression: what each kind
// of field checks and how it goes into the code. Pass 1 completes a field at once when its
// value is known; pass 2 completes the deferred ones with the same rule.
#pragma once

#include <cstdint>

#include "lex/line_diagnostics.h"

namespace asm180 {

enum class FixupKind : uint8_t {
  Byte,           // low byte; -128..255, "expression must be in range -128 to 255"
  Port,           // low byte; 0..255, "expression must be in range 0 to 255"
  Displacement,   // low byte; -128..127, "expression must be in range -128 to +127"
  WordLoHi,       // two bytes, low byte first; no check
  WordHiLo,       // two bytes, high byte first; no check
  Relative,       // the distance from the end of the instruction, as Displacement
  BitNumber,      // 8 x (value AND 7) into the byte; 0..7, "expression out of range"
  Restart,        // value AND 38H into the byte; 0, 8 ... 56, "expression out of range"
  InterruptMode,  // 46H, 56H or 5EH for 0, 1, 2 as the byte; else 46H and
                  // "expression must be in range 1 to 7"
};

// One field: its kind, the offset of its first byte in the code, and the column at which
// pass 1 reports a known value out of range (pass 2 reports with column 0).
struct Field {
  FixupKind kind;
  uint8_t offset;
  uint8_t column = 0;
};

// Checks the value against the field's range (the warning goes to `diagnostics` with
// `column`) and puts it into the code, whose field bytes are zero; out of range, the low
// bits are used all the same. `end` is the address after the code, from which a relative
// field counts.
void applyFixup(FixupKind kind, uint16_t value, uint8_t* code, uint8_t offset, uint16_t end,
                LineDiagnostics& diagnostics, uint8_t column);

}  // namespace asm180
