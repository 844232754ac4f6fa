// The record loop of pass 2: each record's action on the location counter, the segments and
// the line, and what the outputs are told of it.
#include "asm/pass2.h"

#include <cstring>

#include "asm/diagnostics.h"
#include "settings/command.h"

namespace asm180 {

namespace {

// Every output is started, and so its name checked, before any of them is written.
void startOutputs(Pass2& st) {
  for (OutputSink* output : st.outputs) {
    const OutputTakes takes = output->start(st.context);
    if (takes.code) st.codeOutputs.push_back(output);
    if (takes.lines) st.lineOutputs.push_back(output);
  }
  for (OutputSink* output : st.outputs) output->begin();
}

void setUpPass2(Pass2& st) {
  settings::deriveOutputNames(st.switches, st.names);
  st.pass2Counter = 0;
  st.listingAddress = 0;
  st.errorCount = 0;
  st.diagnosticTotal = 0;
  Segments& segments = st.program.segments;
  segments.currentSegment = 0;
  for (SymbolRecord* segment : segments.SegmentTable)
    if (segment != nullptr) segment->value = 0;
  st.switches.listingOn = true;
  st.activeSegmentBase = 0;
  st.valueShown = false;
  st.line = InputLine{};
  st.nextLine = 1;
  st.codeFill = 0;
  st.codeAddress = 0;
  startOutputs(st);
}

// The counter moves to `counter`: the code before goes out first, and the outputs learn that
// the next code does not follow on.
void moveCounter(Pass2& st, uint16_t counter) {
  handOverCode(st);
  st.pass2Counter = counter;
  st.codeAddress = static_cast<uint16_t>(st.activeSegmentBase + counter);
  for (OutputSink* output : st.codeOutputs) output->counterMoved();
}

void finishPass2(Pass2& st) {
  st.records.removeFiles();
  for (OutputSink* output : st.outputs) output->complete();
  // Only now that every output is complete does any of them replace a file, all in one step:
  // an interrupt meanwhile waits until every one has its name.
  host::EndingSignalsHeld held;
  for (OutputSink* output : st.outputs) output->commit();
}

void switchSegment(Pass2& st) {
  handOverCode(st);
  Segments& s = st.program.segments;
  if (SymbolRecord* current = s.SegmentTable[s.currentSegment & 0xFF])
    current->value = st.pass2Counter;
  uint8_t segment = st.records.byte();
  s.currentSegment = segment;
  SymbolRecord* next = s.SegmentTable[segment];
  st.pass2Counter = next != nullptr ? next->value : 0;
  st.activeSegmentBase = next != nullptr ? next->segmentOrigin : 0;
  st.listingAddress = st.pass2Counter;
  st.codeAddress = static_cast<uint16_t>(st.activeSegmentBase + st.pass2Counter);
  for (OutputSink* output : st.codeOutputs) output->segmentSwitched(segment);
}

[[gnu::noinline]] void tellLineOutputs(Pass2& st, LineForm form, bool inString) {
  InputLine& line = st.line;
  line.form = form;
  line.inString = inString;
  line.address = st.valueShown ? st.shownValue : st.listingAddress;
  for (OutputSink* output : st.lineOutputs) output->lineEnd(line);
}

// A line ends: the outputs that take lines get it, then its diagnostics are counted and shown,
// unless the line is not shown (they stay for the next line that is).
[[gnu::always_inline]] inline void endLine(Pass2& st, LineForm form, bool inString = false) {
  InputLine& line = st.line;
  if (form != LineForm::CodeOnly && form != LineForm::Dropped) line.number = st.nextLine++;
  if (!st.lineOutputs.empty()) tellLineOutputs(st, form, inString);
  st.listingAddress = st.pass2Counter;
  st.valueShown = false;
  line.codeCount = 0;
  if (form != LineForm::Skipped && form != LineForm::Dropped && !st.diagnostics.empty())
    reportLineDiagnostics(st);
}

// RecLineEnd and RecLineHidden: the statement's source line, shown in full, or hidden and then
// shown without its code only for its diagnostics, or skipped.
void endStatementLine(Pass2& st, bool hidden) {
  st.lineListed = !hidden || !st.diagnostics.empty();
  endLine(st, !hidden ? LineForm::Full : st.lineListed ? LineForm::SourceOnly : LineForm::Skipped);
}

// Types up to RecEnd, and 128 to 255 (negative as a signed byte), but the code.
[[gnu::noinline]] void handleFirstGroup(Pass2& st, uint8_t type) {
  switch (type) {
    case RecNop: return;
    case RecValueExpr:
      st.shownValue = st.records.namedValue();
      st.valueShown = true;
      return;
    case RecValue:
      st.shownValue = st.records.word();
      st.valueShown = true;
      return;
    case RecOrigin:
      moveCounter(st, st.records.word());
      st.listingAddress = st.pass2Counter;
      return;
    case RecReserveDs:
    case RecReserveRs:
      // The line keeps the address before the reservation.
      moveCounter(st, st.records.word());
      return;
    case RecSegment: switchSegment(st); return;
    case RecAssign: {
      const uint32_t index = st.records.number();
      const uint16_t value = st.records.word();
      if (index < st.symbols.size()) {
        SymbolRecord& symbol = st.symbols.record(index);
        symbol.value = value;
        symbol.valueKnown = true;
      }
      return;
    }
    case RecListCont: endLine(st, LineForm::CodeOnly); return;
    case RecEject:
      for (OutputSink* output : st.lineOutputs) output->eject();
      return;
    case RecStringLine:
      endLine(st, st.lineListed ? LineForm::SourceOnly : LineForm::Skipped, true);
      return;
    case RecListContHidden:
      endLine(st, st.diagnostics.empty() ? LineForm::Dropped : LineForm::CodeOnly);
      return;
    case RecDiag: {
      uint8_t message = st.records.byte();
      uint8_t column = st.records.byte();
      // Marked as already shown on the console.
      st.diagnostics.add(message + 128u, column);
      return;
    }
    case RecEnd: st.pass2Running = false; return;
    default: st.host.console.line("loss of sync between first and second passes"); return;
  }
}

}  // namespace

void handleRecord(Pass2& st, uint8_t type) {
  // The records of nearly every line first: its code and its line end, shown or not.
  if (type >= RecBytes && type <= RecBytes + 7) {
    uint8_t code[kMaxCodePiece]{};
    st.records.code(code, type);
    emitCode(st, code, type);
  } else if (type == RecLineEnd || type == RecLineHidden) {
    endStatementLine(st, type == RecLineHidden);
  } else if (static_cast<int8_t>(type) <= RecEnd) {
    handleFirstGroup(st, type);
  } else if (type == RecFixup) {
    uint8_t code[kMaxFixupCode]{};
    const size_t length = st.records.fixedCode(st.pass2Counter, code);
    emitCode(st, code, length);
  }
  // The other types from 28 to 127 are not written by pass 1: passed over.
}

void emitCode(Pass2& st, const uint8_t* code, size_t count) {
  // A line shows at most kCodeFieldBytes of its code; the outputs get every byte.
  InputLine& line = st.line;
  const uint32_t shown = line.codeCount;
  if (shown + count <= kCodeFieldBytes)
    std::memcpy(line.code.data() + shown, code, kMaxCodePiece);
  else if (shown < kCodeFieldBytes)
    std::memcpy(line.code.data() + shown, code, kCodeFieldBytes - shown);
  line.codeCount = static_cast<uint32_t>(shown + count);
  st.pass2Counter = static_cast<uint16_t>(st.pass2Counter + count);
  std::memcpy(st.codeBlock.data() + st.codeFill, code, kMaxCodePiece);
  st.codeFill += count;
  if (st.codeFill >= kCodeBlockBytes) [[unlikely]]
    handOverCode(st);
}

[[gnu::noinline]] void handOverCode(Pass2& st) {
  if (st.codeFill > 0)
    for (OutputSink* output : st.codeOutputs)
      output->code(st.codeAddress, st.codeBlock.data(), st.codeFill);
  st.codeFill = 0;
  st.codeAddress = static_cast<uint16_t>(st.activeSegmentBase + st.pass2Counter);
}

void runPass2(Pass2& st) {
  setUpPass2(st);
  st.pass2Running = true;
  while (st.pass2Running) handleRecord(st, st.records.byte());
  handOverCode(st);
  // A diagnostic that no line took (a listing that could not be opened, a disk that filled
  // up after the last line) is still reported and counted.
  if (!st.diagnostics.empty()) reportLineDiagnostics(st);
  if (st.program.endAddressDeferred) st.program.endAddress = st.shownValue;
  for (OutputSink* output : st.outputs) output->end();
  finishPass2(st);
}

}  // namespace asm180
