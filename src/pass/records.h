// The record stream that carries the results of pass 1 into pass 2: every record type and
// its payload. Two-byte values in payloads are written high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace asm180 {

enum RecordType : uint8_t {
  RecNop = 0,
  RecBytes = 1,        // 1 to 8: that many code bytes follow
  RecValueExpr = 9,    // expression id (4 bytes): the listing line shows its value
  RecValue = 10,       // value: the listing line shows it
  RecOrigin = 15,      // value: the location counter and the listing address; new object address
  RecReserveDs = 16,   // value: the location counter after .DS; new object address
  RecSegment = 17,     // segment number: switch to that segment
  RecReserveRs = 18,   // value: the location counter after .RS; new object address
  RecListCont = 19,    // listing: code-only line of a data statement
  RecLineEnd = 20,     // listing: full line; consumes a source line
  RecAssign = 22,      // symbol record number (4 bytes), value: a set symbol takes the value
  RecStringLine = 21,  // listing: a source line inside a string of the statement before, listed
                       // with its number and text when that statement's line was listed
  RecEject = 23,       // listing: new page
  RecLineHidden = 24,  // listing: source-only line if the line has diagnostics, else skipped
  RecListContHidden = 25,  // listing: code-only line if the line has diagnostics, else dropped
  RecDiag = 26,            // message, column: a diagnostic pass 1 has already shown
  RecEnd = 27,             // end of the stream
  // Code whose fields pass 2 fills in: the length (1 to 4), the field count (1 or 2), for
  // each field in the order its expression was stored its FixupKind, its offset, the column
  // of its operand and the id of its expression (4 bytes), then the bytes with the fields at
  // zero.
  RecFixup = 30,
};

// The most code bytes one record carries (RecBytes, RecFixup).
constexpr size_t kMaxCodePiece = 8;
// The bytes of one field of RecFixup: kind, offset, column, expression id.
constexpr size_t kFixupFieldBytes = 7;

constexpr uint8_t lowByte(uint16_t value) {
  return static_cast<uint8_t>(value);
}
constexpr uint8_t highByte(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}

}  // namespace asm180
