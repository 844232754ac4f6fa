// The store of deferred expressions: 1024-element blocks, spilled to a temporary file, read
// back in pass 2 strictly in the order they were stored.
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
  uint8_t symbol[4];  // SymbolRecord::index, little-endian
  uint8_t column;
};
static_assert(sizeof(StoredElement) == 8);

// The stored symbol field of an element without a symbol.
constexpr uint32_t kNoSymbolIndex = 0xFFFFFFFFu;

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
  // Closes and removes the temporary file if it was created.
  void removeFile();

  std::array<StoredElement, kExpressionBlockElements> block{};
  uint16_t writeIndex = 0;
  uint16_t startIndex = 0;  // start of the current expression; pass 2's read position
  bool spilled = false;
  bool readEnd = true;
  bool syncLost = false;
  bool overflowed = false;  // the current expression did not fit into one block

 private:
  void writeBlock();
  void createFileIfNeeded();
  [[gnu::noinline]] bool spill(const ExpressionElement& element);
  void loadNextBlock();
  SymbolRecord* symbolOf(const StoredElement& e);

  SymbolTable& symbols_;
  LineDiagnostics& diagnostics_;
  host::FileSystem& fs_;
  std::unique_ptr<host::File> file_;  // created at the first overflow
};

}  // namespace asm180
