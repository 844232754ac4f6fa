#include "expr/expression_file.h"

#include "asm/assembler_state.h"
#include "lex/token_codes.h"

namespace asm180 {

namespace {

// Index 1023 holds nothing but a block-end marker.
constexpr uint16_t kLastElementIndex = kExpressionBlockElements - 1;

StoredElement pack(const ExpressionElement& e) {
  uint32_t index = e.symbol != nullptr ? e.symbol->index : kNoSymbolIndex;
  return StoredElement{e.kind,
                       static_cast<uint8_t>(e.value),
                       static_cast<uint8_t>(e.value >> 8),
                       {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                        static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24)},
                       e.column};
}

uint16_t valueOf(const StoredElement& e) {
  return static_cast<uint16_t>(e.valueLow | e.valueHigh << 8);
}

void setValue(StoredElement& e, uint16_t value) {
  e.valueLow = static_cast<uint8_t>(value);
  e.valueHigh = static_cast<uint8_t>(value >> 8);
}

void markBlockEnd(StoredElement& e) { e = StoredElement{TokBlockEnd, 0, 0, {0, 0, 0, 0}, 0}; }

void writeBlock(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  size_t written = ef.file->write(ef.block.data(), sizeof ef.block);
  if (written < sizeof ef.block) addDiagnostic(st, MsgDiskFull, 0);
}

void createFileIfNeeded(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  if (ef.spilled) return;
  ef.file = st.host.fs.createTemporary("z1z1z1z1");
  ef.spilled = true;
  ef.readEnd = false;
}

// The block is full: write it out and carry the expression at the start index over into the
// fresh block. Returns false when the element cannot be stored at all.
bool spill(AssemblerState& st, const ExpressionElement& element) {
  ExpressionFile& ef = st.expressionFile;
  if (ef.startIndex == 0) {
    if (element.kind != TokExprStart) {
      // The expression at index 0 fills the whole block by itself, so no block can hold it.
      if (!ef.overflowed) addDiagnostic(st, MsgExprListLostSync, 0);
      ef.overflowed = true;
      return false;
    }
    // A new expression begins after one that fills the block exactly: that one is complete and
    // stays in this block.
    createFileIfNeeded(st);
    markBlockEnd(ef.block[kLastElementIndex]);
    writeBlock(st);
    ef.writeIndex = 0;
    return true;
  }
  createFileIfNeeded(st);
  uint16_t start = ef.startIndex;
  uint16_t startValue = valueOf(ef.block[start]);
  ef.block[start].kind = TokBlockEnd;
  writeBlock(st);
  for (uint16_t i = start; i < ef.writeIndex; ++i) ef.block[i - start] = ef.block[i];
  ef.block[0].kind = TokExprStart;
  setValue(ef.block[0], static_cast<uint16_t>(startValue - start));
  ef.writeIndex = static_cast<uint16_t>(ef.writeIndex - start);
  ef.startIndex = 0;
  return true;
}

void loadNextBlock(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  if (ef.readEnd) {
    addDiagnostic(st, MsgExprListLostSync, 0);
    ef.syncLost = true;
    return;
  }
  size_t got = ef.file->read(ef.block.data(), sizeof ef.block);
  ef.startIndex = 0;
  if (got < sizeof ef.block) ef.readEnd = true;
  if (got == 0) {
    addDiagnostic(st, MsgExprListLostSync, 0);
    ef.syncLost = true;
  }
}

}  // namespace

void resetExpressionFile(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  ef.file.reset();
  ef.writeIndex = 0;
  ef.startIndex = 0;
  ef.spilled = false;
  ef.readEnd = true;
  ef.syncLost = false;
  ef.overflowed = false;
}

void appendElement(AssemblerState& st, const ExpressionElement& element) {
  ExpressionFile& ef = st.expressionFile;
  if (element.kind == TokExprStart) ef.overflowed = false;
  if (ef.writeIndex >= kLastElementIndex && !spill(st, element)) return;
  ef.block[ef.writeIndex] = pack(element);
  ++ef.writeIndex;
}

void appendAssignment(AssemblerState& st, SymbolRecord* symbol, uint8_t column) {
  ExpressionFile& ef = st.expressionFile;
  appendElement(st, ExpressionElement{TokAssign, 0, symbol, column});
  if (ef.overflowed) {
    // Reported when it was dropped; the expression itself is still complete.
    ef.overflowed = false;
    return;
  }
  StoredElement& start = ef.block[ef.startIndex];
  setValue(start, static_cast<uint16_t>(valueOf(start) + 1));
}

void finishExpressionFilePass1(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  ef.startIndex = ef.writeIndex;
  if (!ef.spilled) {
    markBlockEnd(ef.block[ef.startIndex]);
    ef.startIndex = 0;
    return;
  }
  markBlockEnd(ef.block[ef.writeIndex]);
  writeBlock(st);
  ef.startIndex = 0;
  // The first evaluation of pass 2 then loads the first block from the file.
  markBlockEnd(ef.block[0]);
  ef.file->seek(0);
}

uint16_t evaluateNextStoredExpression(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  while (!ef.syncLost &&
         (ef.startIndex >= kLastElementIndex || ef.block[ef.startIndex].kind == TokBlockEnd))
    loadNextBlock(st);
  if (ef.syncLost) return 0;
  if (ef.block[ef.startIndex].kind != TokExprStart) {
    // Pass 2 is no longer where pass 1 left its expressions.
    addDiagnostic(st, MsgExprListLostSync, 0);
    ef.syncLost = true;
    return 0;
  }
  uint16_t value = evaluateStoredExpression(st, ef.startIndex);
  uint16_t last = valueOf(ef.block[ef.startIndex]);
  ef.startIndex = last >= ef.startIndex && last < kLastElementIndex
                      ? static_cast<uint16_t>(last + 1)
                      : kLastElementIndex;
  return value;
}

void removeExpressionFile(AssemblerState& st) {
  ExpressionFile& ef = st.expressionFile;
  if (!ef.file) return;
  ef.file->close();
  ef.file.reset();  // a temporary file is removed with its object
}

}  // namespace asm180
