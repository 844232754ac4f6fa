#include "codegen/pass1.h"

namespace asm180 {

void Pass1::emit(std::initializer_list<uint8_t> code, const Field& first, ExprResult&& firstValue,
                 const Field& second, ExprResult&& secondValue) {
  FieldCode c(code);
  LocationCounter = static_cast<uint16_t>(LocationCounter + c.length);
  // Known fields are completed in the order they stand in the code, as pass 2 completes the
  // deferred ones.
  const bool secondFirst = second.offset < first.offset;
  for (int k = 0; k < 2; ++k) {
    const bool takeSecond = (k == 0) == secondFirst;
    const Field& f = takeSecond ? second : first;
    const ExprResult& v = takeSecond ? secondValue : firstValue;
    if (v.evaluated)
      applyFixup(f.kind, v.value, c.bytes.data(), f.offset, LocationCounter, diagnostics, f.column,
                 f.column);
  }
  if (firstValue.evaluated && secondValue.evaluated)
    records.literal(c.bytes.data(), c.length);
  else if (firstValue.evaluated)
    records.fixup(c.bytes.data(), c.length, second, std::move(secondValue));
  else if (secondValue.evaluated)
    records.fixup(c.bytes.data(), c.length, first, std::move(firstValue));
  else
    records.fixup(c.bytes.data(), c.length, first, std::move(firstValue), second,
                  std::move(secondValue));
}

RecordType Pass1::lineRecord() {
  const bool listingOn = switches.listingOn;
  if ((!listingOn || !prevListed) && lineRecordType != RecListCont &&
      lineRecordType != RecListContHidden)
    lineRecordType = RecLineHidden;
  return !diagnostics.empty() && !dataContinued ? RecLineEnd : lineRecordType;
}

void Pass1::addPendingLabel() {
  PendingLabels& p = pendingLabels;
  if (p.count >= static_cast<int16_t>(p.entries.size())) {
    warn(MsgTooManyLabels);
    return;
  }
  PendingLabel& e = p.entries[static_cast<size_t>(p.count++)];
  const Token& t = token();
  e.name = t.name;
  e.code = t.code;
  e.column = t.column;
  e.symbol = t.symbol;
}

void Pass1::defineEachPendingLabel(bool valueKnown, bool redefinable, bool equate) {
  PendingLabels& p = pendingLabels;
  for (int16_t k = 0; k < p.count; ++k) {
    PendingLabel& e = p.entries[static_cast<size_t>(k)];
    SymbolRecord* r = symbols.lookup(e.name, true);
    if (r->defined && !r->redefinable) {
      diagnostics.hint(HintKind::SignificantLength, MsgRedefineSymbol, e.column);
      diagnostics.add(MsgRedefineSymbol, e.column);
      continue;
    }
    if (firstDefinitions != nullptr) [[unlikely]]
      firstDefinitions->defined(*r, e.column);
    // A set symbol, or one that had a value before, has in pass 2 the value of each line as
    // the source gives it, not the last one of pass 1: the value is replayed here.
    const bool replayed = redefinable || r->defined;
    r->defined = true;
    r->valueKnown = valueKnown;
    r->code = SymbolCode::Symbol;
    r->value = lineAddress;
    r->redefinable = redefinable;
    r->inSymbolFile = true;
    e.symbol = r;
    if (replayed) records.assign(r->index, lineAddress);
    if (trace != nullptr) [[unlikely]]
      trace->definition(*r, e.column, equate, program.segments.currentOrigin());
  }
  p.count = 0;
}

void Pass1::definePendingLabelsDeferred(bool redefinable) {
  PendingLabels& p = pendingLabels;
  for (int16_t k = 0; k < p.count; ++k) {
    PendingLabel& e = p.entries[static_cast<size_t>(k)];
    SymbolRecord* r = symbols.lookup(e.name, true);
    if (r->defined && !r->redefinable) {
      diagnostics.hint(HintKind::SignificantLength, MsgRedefineNotAllowed, e.column);
      warn(MsgRedefineNotAllowed);
      continue;
    }
    if (firstDefinitions != nullptr) [[unlikely]]
      firstDefinitions->defined(*r, e.column);
    r->defined = true;
    r->valueKnown = false;
    r->code = SymbolCode::Symbol;
    r->value = lineAddress;
    r->redefinable = redefinable;
    e.symbol = r;
    // Pass 2 stores the value of the expression just written into this symbol.
    expressions.appendAssignment(r, e.column);
    if (trace != nullptr) trace->definition(*r, e.column, true, program.segments.currentOrigin());
  }
  p.count = 0;
}

}  // namespace asm180
