// Pass 2's side of the record stream: the records in the order pass 1 wrote them, with the
// deferred fields completed from the stored expressions.
#pragma once

#include <cstdint>

#include "expr/expression_file.h"
#include "lex/line_diagnostics.h"
#include "pass/pass_file.h"
#include "pass/records.h"

namespace asm180 {

// The longest code a RecFixup record carries.
constexpr size_t kMaxFixupCode = kMaxCodePiece;

class RecordReader {
 public:
  // Takes over the stream that pass 1 wrote.
  RecordReader(PassFile&& file, ExpressionFile& expressions, LineDiagnostics& diagnostics)
      : file_(std::move(file)), expressions_(expressions), diagnostics_(diagnostics) {}

  // The next byte: a record type, or the payload of the record just begun.
  uint8_t byte() { return file_.readByte(); }
  // The next n bytes of payload, n at most kMaxCodePiece, into room for kMaxCodePiece.
  void code(uint8_t* out, size_t n) { file_.readCode(out, n); }
  // A 16-bit payload value, high byte first.
  uint16_t word() {
    uint8_t high = byte();
    uint8_t low = byte();
    return static_cast<uint16_t>(high << 8 | low);
  }
  // A 32-bit payload value, high byte first.
  uint32_t number() {
    uint32_t n = 0;
    for (int k = 0; k < 4; ++k) n = n << 8 | byte();
    return n;
  }
  // After the type RecValueExpr: the value of the stored expression the record names.
  uint16_t namedValue() { return expressions_.evaluateStored(number()); }
  // After the type RecFixup: reads the record and completes its fields for code that starts
  // at `address`; returns the code's length. Each field's expression is evaluated in the
  // order it was stored, and the fields are completed in the order they stand in the code,
  // each as soon as its value and every field before it are there. A range warning is
  // placed at the field's operand but shown without a column, as the classic forms have it.
  size_t fixedCode(uint16_t address, uint8_t* code);
  // The stream has been read: the temporary files of the pass file and the expression file,
  // where they were created, are closed and removed.
  void removeFiles() {
    file_.removeFile();
    expressions_.removeFile();
  }

 private:
  PassFile file_;
  ExpressionFile& expressions_;
  LineDiagnostics& diagnostics_;
};

}  // namespace asm180
