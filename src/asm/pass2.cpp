// The record loop of pass 2: each record's action on the object file and the listing.
#include "asm/pass2.h"

#include <cstring>

#include "asm/assembler.h"
#include "asm/diagnostics.h"
#include "settings/command.h"

namespace asm180 {

namespace {

void setUpPass2(Pass2& st) {
  settings::deriveOutputNames(st.switches, st.names);
  buildPageHeading(st);
  st.listing.lineOnPage = 1;

  st.pass2Counter = 0;
  st.listingAddress = 0;
  st.errorCount = 0;
  st.diagnosticTotal = 0;
  Segments& segments = st.program.segments;
  segments.currentSegment = 0;
  for (SymbolRecord* segment : segments.SegmentTable)
    if (segment != nullptr) segment->value = 0;

  // Every output is started, and so its name checked, before any of them is written: the
  // object files last, since the segment files get their first line as soon as all are
  // started.
  st.switches.listingOn = true;
  if (st.switches.listingRequested) openListing(st);
  if (st.trace != nullptr) openTraceFiles(st);
  openObjectOutput(st);

  st.listing.listingFill = 0;
  st.activeSegmentBase = 0;
  st.valueShown = false;
  st.codeByteCount = 0;
  st.object.recordByteCount = 0;
  st.object.recordChecksum = 0;

  st.reader.rewind();
  writePageHeading(st);
  st.reader.take();
}

void finishPass2(Pass2& st) {
  completeListing(st);
  st.switches.listingOn = true;
  flushObjectRecord(st);
  st.records.removeFiles();
  completeObjectOutput(st);
  if (st.trace != nullptr) completeTraceFiles(st);
  if (st.follower != nullptr) st.follower->complete(objectFileNames(st));
  // Only now that every output is complete does any of them replace a file, all in one step:
  // an interrupt meanwhile waits until every one has its name.
  host::EndingSignalsHeld held;
  commitListing(st);
  commitObjectOutput(st);
  if (st.trace != nullptr) commitTraceFiles(st);
  if (st.follower != nullptr) st.follower->commit();
}

void switchSegment(Pass2& st) {
  Segments& s = st.program.segments;
  if (SymbolRecord* current = s.SegmentTable[s.currentSegment & 0xFF])
    current->value = st.pass2Counter;
  uint8_t segment = st.records.byte();
  s.currentSegment = segment;
  SymbolRecord* next = s.SegmentTable[segment];
  st.pass2Counter = next != nullptr ? next->value : 0;
  st.activeSegmentBase = next != nullptr ? next->segmentOrigin : 0;
  st.listingAddress = st.pass2Counter;
  flushObjectRecord(st);
  switchObjectSegment(st, segment);
}

bool lineHasDiagnostics(const Pass2& st) {
  return !st.diagnostics.empty();
}

// RecLineEnd and RecLineHidden: the statement's source line, listed in full, or hidden and
// then listed without its code only for its diagnostics, or skipped. The skip, the line of
// every statement while the listing is off, stays inline.
void listStatementLine(Pass2& st, bool hidden) {
  st.lineListed = !hidden || lineHasDiagnostics(st);
  if (!st.lineListed)
    skipSourceLine(st);
  else if (hidden)
    listSourceOnlyLine(st);
  else
    listFullLine(st);
  // Every line end leaves the address field to the next line.
  st.valueShown = false;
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
      st.pass2Counter = st.records.word();
      st.listingAddress = st.pass2Counter;
      flushObjectRecord(st);
      return;
    case RecReserveDs:
    case RecReserveRs:
      // The listing line keeps the address before the reservation.
      st.pass2Counter = st.records.word();
      flushObjectRecord(st);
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
    case RecListCont:
      listCodeOnlyLine(st);
      if (st.sink != nullptr) st.sink->lineEnd(st.listing.listedLine);
      break;

    case RecEject: newPage(st); return;
    case RecStringLine:
      if (st.lineListed)
        listSourceOnlyLine(st);
      else
        skipSourceLine(st);
      break;
    case RecListContHidden:
      if (lineHasDiagnostics(st)) {
        listCodeOnlyLine(st);
      } else {
        st.listingAddress = st.pass2Counter;
        st.codeByteCount = 0;
      }
      if (st.sink != nullptr) st.sink->lineEnd(st.listing.listedLine);
      break;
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
  // Every line end leaves the address field to the next line.
  st.valueShown = false;
}

// The code to the sink as well: out of line, so that emitCode needs no stack frame.
[[gnu::noinline]] void emitCodeToSink(Pass2& st, const uint8_t* code, size_t count,
                                      uint16_t address) {
  st.sink->code(address, code, count);
  addObjectCode(st, code, count, address);
}

}  // namespace

void handleRecord(Pass2& st, uint8_t type) {
  // The records of nearly every line first: its code and its line end, listed or not.
  if (type >= RecBytes && type <= RecBytes + 7) {
    uint8_t code[kMaxCodePiece]{};
    st.records.code(code, type);
    emitCode(st, code, type);
  } else if (type == RecLineEnd || type == RecLineHidden) {
    listStatementLine(st, type == RecLineHidden);
    if (st.sink != nullptr) [[unlikely]]
      st.sink->lineEnd(st.listing.listedLine);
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
  // The listing shows at most 8 bytes per line; the object file gets every byte.
  const auto shown = static_cast<size_t>(st.codeByteCount);
  if (shown + count <= kCodeFieldBytes) {
    std::memcpy(st.codeBytes.data() + shown, code, kMaxCodePiece);
    st.codeByteCount = static_cast<int16_t>(shown + count);
  } else {
    for (size_t i = 0; i < count && st.codeByteCount < static_cast<int16_t>(kCodeFieldBytes); ++i)
      st.codeBytes[static_cast<size_t>(st.codeByteCount++)] = code[i];
  }
  const auto address = static_cast<uint16_t>(st.activeSegmentBase + st.pass2Counter);
  st.pass2Counter = static_cast<uint16_t>(st.pass2Counter + count);
  if (st.sink != nullptr) [[unlikely]]
    return emitCodeToSink(st, code, count, address);
  addObjectCode(st, code, count, address);
}

void runPass2(Pass2& st) {
  setUpPass2(st);
  if (st.sink != nullptr) st.sink->begin(st.symbols, *st.trace);
  st.pass2Running = true;
  while (st.pass2Running) handleRecord(st, st.records.byte());
  // A diagnostic that no line took (a listing that could not be opened, a disk that filled
  // up after the last line) is still reported and counted.
  if (!st.diagnostics.empty()) reportLineDiagnostics(st);
  listLineEnd(st);
  if (st.switches.symbolTableListed) listSymbolTable(st);
  if (st.sink != nullptr) st.sink->end();
  finishPass2(st);
}

}  // namespace asm180
