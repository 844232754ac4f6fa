#include "expr/expression_file.h"

namespace asm180 {

namespace {

// Index 1023 holds nothing but a block-end marker.
constexpr uint16_t kLastElementIndex = kExpressionBlockElements - 1;

// Field by field into its place, which the compiler joins into a few wide stores.
void pack(const ExpressionElement& e, StoredElement& to) {
  const uint32_t index = e.symbol != nullptr ? e.symbol->index : kNoSymbolIndex;
  to.kind = e.kind;
  to.valueLow = static_cast<uint8_t>(e.value);
  to.valueHigh = static_cast<uint8_t>(e.value >> 8);
  to.symbol[0] = static_cast<uint8_t>(index);
  to.symbol[1] = static_cast<uint8_t>(index >> 8);
  to.symbol[2] = static_cast<uint8_t>(index >> 16);
  to.symbol[3] = static_cast<uint8_t>(index >> 24);
  to.column = e.column;
}

uint16_t valueOf(const StoredElement& e) {
  return static_cast<uint16_t>(e.valueLow | e.valueHigh << 8);
}

void setValue(StoredElement& e, uint16_t value) {
  e.valueLow = static_cast<uint8_t>(value);
  e.valueHigh = static_cast<uint8_t>(value >> 8);
}

void markBlockEnd(StoredElement& e) {
  e = StoredElement{ElementKind::BlockEnd, 0, 0, {0, 0, 0, 0}, 0};
}

}  // namespace

void ExpressionFile::writeBlock() {
  // Pass 2 could only evaluate the expressions after the lost block wrongly: fatal.
  if (file_->write(block.data(), sizeof block) < sizeof block)
    host::throwIoError(file_->name(), file_->lastWriteError());
}

void ExpressionFile::createFileIfNeeded() {
  if (spilled) return;
  file_ = fs_.createTemporary("z1z1z1z1");
  spilled = true;
  readEnd = false;
}

// The block is full: write it out and carry the expression at the start index over into the
// fresh block. Returns false when the element cannot be stored at all.
bool ExpressionFile::spill(const ExpressionElement& element) {
  if (startIndex == 0) {
    if (element.kind != ElementKind::ExprStart) {
      // The expression at index 0 fills the whole block by itself, so no block can hold it.
      if (!overflowed) diagnostics_.add(MsgExprListLostSync, 0);
      overflowed = true;
      return false;
    }
    // A new expression begins after one that fills the block exactly: that one is complete and
    // stays in this block.
    createFileIfNeeded();
    markBlockEnd(block[kLastElementIndex]);
    writeBlock();
    writeIndex = 0;
    return true;
  }
  createFileIfNeeded();
  uint16_t start = startIndex;
  uint16_t startValue = valueOf(block[start]);
  block[start].kind = ElementKind::BlockEnd;
  writeBlock();
  for (uint16_t i = start; i < writeIndex; ++i) block[i - start] = block[i];
  block[0].kind = ElementKind::ExprStart;
  setValue(block[0], static_cast<uint16_t>(startValue - start));
  writeIndex = static_cast<uint16_t>(writeIndex - start);
  startIndex = 0;
  return true;
}

void ExpressionFile::loadNextBlock() {
  if (readEnd) {
    diagnostics_.add(MsgExprListLostSync, 0);
    syncLost = true;
    return;
  }
  size_t got = file_->read(block.data(), sizeof block);
  startIndex = 0;
  if (got < sizeof block) readEnd = true;
  if (got == 0) {
    diagnostics_.add(MsgExprListLostSync, 0);
    syncLost = true;
  }
}

SymbolRecord* ExpressionFile::symbolOf(const StoredElement& e) {
  const uint32_t index = storedNumber(e);
  if (index == kNoSymbolIndex || index >= symbols_.size()) return nullptr;
  return &symbols_.record(index);
}

void ExpressionFile::reset() {
  file_.reset();
  writeIndex = 0;
  startIndex = 0;
  spilled = false;
  readEnd = true;
  syncLost = false;
  overflowed = false;
  nextId = 0;
}

void ExpressionFile::appendElement(const ExpressionElement& element) {
  if (element.kind == ElementKind::ExprStart) overflowed = false;
  if (writeIndex >= kLastElementIndex && !spill(element)) return;
  pack(element, block[writeIndex]);
  ++writeIndex;
}

void ExpressionFile::appendAssignment(SymbolRecord* symbol, uint8_t column) {
  appendElement(ExpressionElement{ElementKind::Assign, 0, symbol, column});
  if (overflowed) {
    // Reported when it was dropped; the expression itself is still complete.
    overflowed = false;
    return;
  }
  StoredElement& start = block[startIndex];
  setValue(start, static_cast<uint16_t>(valueOf(start) + 1));
}

void ExpressionFile::finishPass1() {
  startIndex = writeIndex;
  if (!spilled) {
    markBlockEnd(block[startIndex]);
    startIndex = 0;
    return;
  }
  markBlockEnd(block[writeIndex]);
  writeBlock();
  startIndex = 0;
  // The first evaluation of pass 2 then loads the first block from the file.
  markBlockEnd(block[0]);
  file_->seek(0);
}

// The read position at the start element of the next expression, the next block loaded if
// need be; false once sync is lost.
bool ExpressionFile::findNext() {
  while (!syncLost &&
         (startIndex >= kLastElementIndex || block[startIndex].kind == ElementKind::BlockEnd))
    loadNextBlock();
  if (syncLost) return false;
  if (block[startIndex].kind != ElementKind::ExprStart) {
    // Pass 2 is no longer where pass 1 left its expressions.
    diagnostics_.add(MsgExprListLostSync, 0);
    syncLost = true;
    return false;
  }
  return true;
}

uint16_t ExpressionFile::evaluateNext() {
  if (!findNext()) return 0;
  uint16_t value = evaluate(startIndex);
  passOver();
  return value;
}

uint16_t ExpressionFile::findStored(uint32_t id) {
  while (findNext()) {
    const uint32_t at = storedNumber(block[startIndex]);
    if (at == id) return evaluateNext();
    if (at > id) {
      // Read already, or never stored: the expressions after it are still found.
      diagnostics_.add(MsgExprListLostSync, 0);
      return 0;
    }
    passOver();
  }
  return 0;
}

void ExpressionFile::removeFile() {
  if (!file_) return;
  file_->close();
  file_.reset();  // a temporary file is removed with its object
}

}  // namespace asm180
