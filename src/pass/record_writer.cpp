#include "pass/record_writer.h"

#include <cassert>

namespace asm180 {

void RecordWriter::literal(const uint8_t* bytes, size_t count) {
  PassFile& pf = file_;
  while (count > 0) {
    size_t n = count < 8 ? count : 8;
    // A record that does not fit into the block goes out of line, so that this path, where
    // no byte needs the overflow check, calls nothing.
    if (pf.position + n + 1 > pf.buffer.size()) return literalAcrossBlocks(bytes, count);
    pf.buffer[pf.position] = static_cast<uint8_t>(RecBytes + n - 1);
    // A plain loop: a library copy of one to four bytes costs a call.
    for (size_t i = 0; i < n; ++i) pf.buffer[pf.position + 1 + i] = bytes[i];
    pf.position += n + 1;
    bytes += n;
    count -= n;
  }
}

void RecordWriter::literalAcrossBlocks(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    size_t n = count < 8 ? count : 8;
    file_.emitByte(static_cast<uint8_t>(RecBytes + n - 1));
    file_.emitBytes(bytes, n);
    bytes += n;
    count -= n;
  }
}

namespace {

uint8_t* putField(uint8_t* out, const Field& field, uint32_t id) {
  out[0] = static_cast<uint8_t>(field.kind);
  out[1] = field.offset;
  out[2] = field.column;
  out[3] = static_cast<uint8_t>(id >> 24);
  out[4] = static_cast<uint8_t>(id >> 16);
  out[5] = static_cast<uint8_t>(id >> 8);
  out[6] = static_cast<uint8_t>(id);
  return out + kFixupFieldBytes;
}

}  // namespace

// RecFixup: the header, the fields, then the code; written straight into the block where it
// has room, else through `record`.
template <typename PutFields>
void RecordWriter::fixupRecord(const uint8_t* code, uint8_t length, uint8_t count,
                               PutFields putFields) {
  assert(length <= kMaxCodePiece);
  PassFile& pf = file_;
  const size_t n = 3 + count * kFixupFieldBytes + length;
  uint8_t record[3 + 2 * kFixupFieldBytes + kMaxCodePiece];
  const bool direct = pf.position + n <= pf.buffer.size();
  uint8_t* out = direct ? pf.buffer.data() + pf.position : record;
  out[0] = RecFixup;
  out[1] = length;
  out[2] = count;
  out = putFields(out + 3);
  for (size_t i = 0; i < length; ++i) out[i] = code[i];
  if (direct)
    pf.position += n;
  else
    pf.emitBytes(record, n);
}

void RecordWriter::fixup(const uint8_t* code, uint8_t length, const Field& field,
                         ExprResult&& value) {
  fixupRecord(code, length, 1, [&](uint8_t* out) { return putField(out, field, value.id); });
  std::move(value).consume();
}

void RecordWriter::fixup(const uint8_t* code, uint8_t length, const Field& first,
                         ExprResult&& firstValue, const Field& second, ExprResult&& secondValue) {
  fixupRecord(code, length, 2, [&](uint8_t* out) {
    return putField(putField(out, first, firstValue.id), second, secondValue.id);
  });
  std::move(firstValue).consume();
  std::move(secondValue).consume();
}

void RecordWriter::valueExpr(ExprResult&& value) {
  file_.emitByte(RecValueExpr);
  number(value.id);
  std::move(value).consume();
}

}  // namespace asm180
