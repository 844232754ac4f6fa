// Pass 1's side of the record stream: every record is written here.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "expr/expression.h"
#include "pass/fixup.h"
#include "pass/pass_file.h"
#include "pass/records.h"

namespace asm180 {

class RecordWriter {
 public:
  // The pass file belongs to the writer until pass 2 takes it over.
  explicit RecordWriter(host::FileSystem& fs) : file_(fs) {}

  // RecBytes: literal code; more than 8 bytes become several records.
  void literal(const uint8_t* bytes, size_t count);
  void literal(std::initializer_list<uint8_t> bytes) { literal(bytes.begin(), bytes.size()); }
  // RecFixup: the code with its deferred fields, each naming the stored expression it takes
  // over. The fields come in the order their expressions were stored.
  void fixup(const uint8_t* code, uint8_t length, const Field& field, ExprResult&& value);
  void fixup(const uint8_t* code, uint8_t length, const Field& first, ExprResult&& firstValue,
             const Field& second, ExprResult&& secondValue);
  // RecValueExpr: the listing line shows the value the stored expression has in pass 2.
  void valueExpr(ExprResult&& value);
  // A record whose payload is one 16-bit value: RecValue, RecOrigin, RecReserveDs,
  // RecReserveRs.
  void word(RecordType type, uint16_t value) {
    file_.emitByte(type);
    word(value);
  }
  // RecAssign: in pass 2 the symbol takes the value here, in the order of the source.
  void assign(uint32_t symbol, uint16_t value) {
    file_.emitByte(RecAssign);
    number(symbol);
    word(value);
  }
  void segment(uint8_t number) {
    file_.emitByte(RecSegment);
    file_.emitByte(number);
  }
  void diagnostic(uint8_t message, uint8_t column) {
    file_.emitByte(RecDiag);
    file_.emitByte(message);
    file_.emitByte(column);
  }
  // A record without payload: the line ends and RecEject.
  void mark(RecordType type) { file_.emitByte(type); }
  // RecEnd, and the stream is prepared for reading.
  void end() { file_.finishPass1(); }
  // The stream: handed to pass 2 after end().
  PassFile& file() { return file_; }

 private:
  template <typename PutFields>
  void fixupRecord(const uint8_t* code, uint8_t length, uint8_t count, PutFields putFields);
  [[gnu::noinline]] void literalAcrossBlocks(const uint8_t* bytes, size_t count);
  void word(uint16_t value) {
    file_.emitByte(highByte(value));
    file_.emitByte(lowByte(value));
  }
  void number(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      file_.emitByte(static_cast<uint8_t>(value >> shift));
  }
  PassFile file_;
};

}  // namespace asm180
