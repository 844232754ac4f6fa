#include "pass/record_writer.h"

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

void RecordWriter::fixupHeader(uint8_t length, uint8_t fields) {
  file_.emitByte(RecFixup);
  file_.emitByte(length);
  file_.emitByte(fields);
}

void RecordWriter::fixup(const uint8_t* code, uint8_t length, const Field& field,
                         ExprResult&& value) {
  std::move(value).consume();
  fixupHeader(length, 1);
  file_.emitByte(static_cast<uint8_t>(field.kind));
  file_.emitByte(field.offset);
  file_.emitBytes(code, length);
}

void RecordWriter::fixup(const uint8_t* code, uint8_t length, const Field& first,
                         ExprResult&& firstValue, const Field& second, ExprResult&& secondValue) {
  std::move(firstValue).consume();
  std::move(secondValue).consume();
  fixupHeader(length, 2);
  for (const Field* f : {&first, &second}) {
    file_.emitByte(static_cast<uint8_t>(f->kind));
    file_.emitByte(f->offset);
  }
  file_.emitBytes(code, length);
}

void RecordWriter::valueExpr(ExprResult&& value) {
  std::move(value).consume();
  file_.emitByte(RecValueExpr);
}

}  // namespace asm180
