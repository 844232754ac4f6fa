// The store of deferred expressions: 1024-element blocks, spilled to a temporary file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "expr/expression.h"
#include "host/host.h"

namespace asm180 {

struct AssemblerState;

constexpr size_t kExpressionBlockElements = 1024;

// One element as stored: 8 bytes, the symbol as its record number.
struct StoredElement {
  uint8_t kind;
  uint8_t valueLow, valueHigh;
  uint8_t symbol[4];  // SymbolRecord::index, little-endian
  uint8_t column;
};
static_assert(sizeof(StoredElement) == 8);

struct ExpressionFile {
  std::array<StoredElement, kExpressionBlockElements> block{};
  uint16_t writeIndex = 0;
  uint16_t startIndex = 0;  // start of the current expression; pass 2's read position
  bool spilled = false;
  bool readEnd = true;
  bool syncLost = false;
  std::unique_ptr<host::File> file;  // created at the first overflow
  bool overflowed = false;  // the current expression did not fit into one block
};

// The stored symbol field of an element without a symbol.
constexpr uint32_t kNoSymbolIndex = 0xFFFFFFFFu;

void resetExpressionFile(AssemblerState& st);
void appendElement(AssemblerState& st, const ExpressionElement& element);
// Appends a TokAssign element for the symbol and counts it into the current expression.
void appendAssignment(AssemblerState& st, SymbolRecord* symbol, uint8_t column);
// After the last statement of pass 1: prepares the store for reading.
void finishExpressionFilePass1(AssemblerState& st);
// Pass 2: evaluates the next stored expression (0 once sync is lost).
uint16_t evaluateNextStoredExpression(AssemblerState& st);
// Closes and removes the temporary file if it was created.
void removeExpressionFile(AssemblerState& st);

}  // namespace asm180
