// The store of deferred expressions: 1024-element blocks, spilled to a temporary file, read
// back in pass 2 in the order they were stored. Each kept expression has an id, the number of
// expressions kept before it, which its start element holds and the record that consumes it
// names.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "expr/expression.h"
#include "host/host.h"
#include "lex/line_diagnostics.h"
#include "lex/symbol_table.h"

namespace asm180 {

constexpr size_t kExpressionBlockElements = 1024;

// One element as stored: 8 bytes, the symbol as its record number.
struct StoredElement {
  ElementKind kind;
  uint8_t valueLow, valueHigh;
  uint8_t symbol[4];  // SymbolRecord::index, little-endian; of a start element, the id
  uint8_t column;
};
static_assert(sizeof(StoredElement) == 8);

// The stored symbol field of an element without a symbol.
constexpr uint32_t kNoSymbolIndex = 0xFFFFFFFFu;

// The four bytes of the symbol field: a symbol's record number, or a start element's id.
inline uint32_t storedNumber(const StoredElement& e) {
  return static_cast<uint32_t>(e.symbol[0]) | static_cast<uint32_t>(e.symbol[1]) << 8 |
         static_cast<uint32_t>(e.symbol[2]) << 16 | static_cast<uint32_t>(e.symbol[3]) << 24;
}
inline void setStoredNumber(StoredElement& e, uint32_t number) {
  e.symbol[0] = static_cast<uint8_t>(number);
  e.symbol[1] = static_cast<uint8_t>(number >> 8);
  e.symbol[2] = static_cast<uint8_t>(number >> 16);
  e.symbol[3] = static_cast<uint8_t>(number >> 24);
}

class ExpressionFile {
 public:
  // The symbols the elements name, the line's diagnostics (lost sync, and what evaluation
  // reports) and the file system of the temporary file, a short write to which is fatal.
  ExpressionFile(SymbolTable& symbols, LineDiagnostics& diagnostics, host::FileSystem& fs)
      : symbols_(symbols), diagnostics_(diagnostics), fs_(fs) {}
  ExpressionFile(const ExpressionFile&) = delete;
  ExpressionFile& operator=(const ExpressionFile&) = delete;

  // Pass-1 start: empty, no file.
  void reset();
  // Pass 1: the start element of a new expression, which becomes the current one.
  void beginExpression() {
    appendElement({ElementKind::ExprStart, 0, nullptr, 0});
    // The start element is the last one appended; a spill may have moved it to index 0.
    startIndex = static_cast<uint16_t>(writeIndex - 1);
    setStoredNumber(block[startIndex], nextId);
  }
  // Pass 1: the current expression is kept for pass 2; gives its id.
  uint32_t keep() { return nextId++; }
  // Pass 1: drops the expression kept last, which is the current one.
  void dropKept() {
    writeIndex = startIndex;
    --nextId;
  }
  // Pass 1: one element at the write index; a full block is spilled first.
  void appendElement(const ExpressionElement& element);
  // Appends an assignment element for the symbol to the expression stored last and counts it
  // into that expression.
  void appendAssignment(SymbolRecord* symbol, uint8_t column);
  // After the last statement of pass 1: prepares the store for reading.
  void finishPass1();
  // Evaluates the expression whose start element is at `start` in the current block, and
  // carries out its assignment elements.
  uint16_t evaluate(uint16_t start);
  // Pass 2: evaluates the next stored expression (0 once sync is lost).
  uint16_t evaluateNext();
  // Pass 2: evaluates the stored expression with the id, passing over any before it that no
  // record named; one behind the read position is error 21 and 0. The one at the read
  // position, nearly always the one named, is taken without a call.
  uint16_t evaluateStored(uint32_t id) {
    const StoredElement& at = block[startIndex];
    if (!syncLost && startIndex < kExpressionBlockElements - 1 &&
        at.kind == ElementKind::ExprStart && storedNumber(at) == id) {
      uint16_t value = evaluate(startIndex);
      passOver();
      return value;
    }
    return findStored(id);
  }
  // Closes and removes the temporary file if it was created.
  void removeFile();

  std::array<StoredElement, kExpressionBlockElements> block{};
  uint16_t writeIndex = 0;
  uint16_t startIndex = 0;  // start of the current expression; pass 2's read position
  bool spilled = false;
  bool readEnd = true;
  bool syncLost = false;
  bool overflowed = false;  // the current expression did not fit into one block
  uint32_t nextId = 0;      // pass 1: the id of the next expression kept

 private:
  void writeBlock();
  void createFileIfNeeded();
  [[gnu::noinline]] bool spill(const ExpressionElement& element);
  void loadNextBlock();
  bool findNext();
  // The read position past the expression at it.
  void passOver() {
    const uint16_t last =
        static_cast<uint16_t>(block[startIndex].valueLow | block[startIndex].valueHigh << 8);
    startIndex = last >= startIndex && last < kExpressionBlockElements - 1
                     ? static_cast<uint16_t>(last + 1)
                     : static_cast<uint16_t>(kExpressionBlockElements - 1);
  }
  uint16_t findStored(uint32_t id);
  SymbolRecord* symbolOf(const StoredElement& e);

  SymbolTable& symbols_;
  LineDiagnostics& diagnostics_;
  host::FileSystem& fs_;
  std::unique_ptr<host::File> file_;  // created at the first overflow
};

}  // namespace asm180
