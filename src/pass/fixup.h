// Fields of an instruction or data item whose value comes from an expression: what each kind
// of field checks and how it goes into the code. Pass 1 completes a field at once when its
// value is known; pass 2 completes the deferred ones with the same rule.
#pragma once

#include <cstdint>

#include "lex/line_diagnostics.h"
#include "pass/records.h"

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

// One field: its kind, the offset of its first byte in the code, and the column of its
// operand, at which pass 1 reports a known value out of range. Pass 2 shows the same warning
// without a column on the console and in the listing, and at this column in the gnu form.
struct Field {
  FixupKind kind;
  uint8_t offset;
  uint8_t column = 0;
};

// A value, read as a signed 16-bit number, within low..high.
constexpr bool inRange(uint16_t value, int low, int high) {
  auto v = static_cast<int16_t>(value);
  return v >= low && v <= high;
}

// Out of line: a range warning is rare, and the checks are inlined wherever code is written.
[[gnu::cold, gnu::noinline]] inline void addRangeWarning(LineDiagnostics& diagnostics,
                                                         Message message, uint8_t column,
                                                         uint8_t placeColumn) {
  diagnostics.add(message, column, placeColumn);
}

// Checks the value against the field's range (the warning goes to `diagnostics`, shown with
// `column` and placed at `placeColumn`) and puts it into the code, whose field bytes are
// zero; out of range, the low bits are used all the same. `end` is the address after the
// code, from which a relative field counts. Inline, so that a field of a kind known where it
// is written costs no switch.
[[gnu::always_inline]] inline void applyFixup(FixupKind kind, uint16_t value, uint8_t* code,
                                              uint8_t offset, uint16_t end,
                                              LineDiagnostics& diagnostics, uint8_t column,
                                              uint8_t placeColumn) {
  auto warn = [&](Message message) { addRangeWarning(diagnostics, message, column, placeColumn); };
  auto check = [&](int low, int high, Message message) {
    if (!inRange(value, low, high)) warn(message);
  };
  uint8_t& field = code[offset];
  switch (kind) {
    case FixupKind::Byte:
      check(-128, 255, MsgRangeByte);
      field = lowByte(value);
      return;
    case FixupKind::Port:
      check(0, 255, MsgRangeUnsignedByte);
      field = lowByte(value);
      return;
    case FixupKind::Relative: value = static_cast<uint16_t>(value - end); [[fallthrough]];
    case FixupKind::Displacement:
      check(-128, 127, MsgRangeSignedByte);
      field = lowByte(value);
      return;
    case FixupKind::WordLoHi:
      field = lowByte(value);
      code[offset + 1] = highByte(value);
      return;
    case FixupKind::WordHiLo:
      field = highByte(value);
      code[offset + 1] = lowByte(value);
      return;
    case FixupKind::BitNumber:
      check(0, 7, MsgOutOfRange);
      field = static_cast<uint8_t>(field | (value & 7) << 3);
      return;
    case FixupKind::Restart:
      // Below 64 and a multiple of 8, taken as an unsigned number.
      if (value >= 64 || (value & 7) != 0) warn(MsgOutOfRange);
      field = static_cast<uint8_t>(field | (value & 0x38));
      return;
    case FixupKind::InterruptMode: {
      static constexpr uint8_t kModes[] = {0x46, 0x56, 0x5E};
      if (value > 2) {
        warn(MsgRange1To7);
        value = 0;
      }
      field = kModes[value];
      return;
    }
  }
}

}  // namespace asm180
