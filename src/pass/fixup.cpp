#include "pass/fixup.h"

#include "pass/records.h"

namespace asm180 {

namespace {

bool inRange(uint16_t value, int low, int high) {
  auto v = static_cast<int16_t>(value);
  return v >= low && v <= high;
}

}  // namespace

void applyFixup(FixupKind kind, uint16_t value, uint8_t* code, uint8_t offset, uint16_t end,
                LineDiagnostics& diagnostics, uint8_t column) {
  auto check = [&](int low, int high, Message message) {
    if (!inRange(value, low, high)) diagnostics.add(message, column);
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
      if (value >= 64 || (value & 7) != 0) diagnostics.add(MsgOutOfRange, column);
      field = static_cast<uint8_t>(field | (value & 0x38));
      return;
    case FixupKind::InterruptMode: {
      static constexpr uint8_t kModes[] = {0x46, 0x56, 0x5E};
      if (value > 2) {
        diagnostics.add(MsgRange1To7, column);
        value = 0;
      }
      field = kModes[value];
      return;
    }
  }
}

}  // namespace asm180
