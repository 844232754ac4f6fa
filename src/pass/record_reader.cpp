#include "pass/record_reader.h"

#include "pass/fixup.h"

namespace asm180 {

size_t RecordReader::fixedCode(uint16_t address, uint8_t* code) {
  struct Pending {
    FixupKind kind;
    uint8_t offset;
    uint8_t column;
    uint32_t id;
    uint16_t value = 0;
    bool evaluated = false;
    bool done = false;
  };
  // Pass 1 writes at most 4 bytes and 2 fields; the bounds keep a damaged stream in hand.
  const size_t length = byte() % (kMaxFixupCode + 1);
  const size_t count = byte() % 3;
  Pending fields[2]{};
  uint8_t bytes[2 * kFixupFieldBytes];
  file_.readInto<sizeof bytes>(bytes, count * kFixupFieldBytes);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* f = bytes + k * kFixupFieldBytes;
    fields[k].kind = static_cast<FixupKind>(f[0]);
    fields[k].offset = f[1];
    fields[k].column = f[2];
    fields[k].id = static_cast<uint32_t>(f[3]) << 24 | static_cast<uint32_t>(f[4]) << 16 |
                   static_cast<uint32_t>(f[5]) << 8 | f[6];
  }
  this->code(code, length);
  const auto end = static_cast<uint16_t>(address + length);
  // A field that would not lie within the code (only a damaged stream has one) is left out.
  auto usable = [&](const Pending& f) {
    const size_t width = f.kind == FixupKind::WordLoHi || f.kind == FixupKind::WordHiLo ? 2 : 1;
    return f.kind <= FixupKind::InterruptMode && f.offset + width <= length;
  };
  for (size_t k = 0; k < count; ++k) {
    fields[k].value = expressions_.evaluateStored(fields[k].id);
    fields[k].evaluated = true;
    // Complete, by offset, every field whose value is there and has no open field before it.
    for (;;) {
      Pending* next = nullptr;
      for (size_t j = 0; j < count; ++j)
        if (!fields[j].done && (next == nullptr || fields[j].offset < next->offset))
          next = &fields[j];
      if (next == nullptr || !next->evaluated) break;
      next->done = true;
      if (usable(*next))
        applyFixup(next->kind, next->value, code, next->offset, end, diagnostics_, 0, next->column);
    }
  }
  return length;
}

}  // namespace asm180
