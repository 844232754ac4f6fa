#include "expr/records.h"

#include "asm/assembler_state.h"
#include "asm/listing.h"
#include "asm/object_writer.h"
#include "expr/expression_file.h"
#include "expr/pass_file.h"
#include "lex/lexer.h"

namespace asm180 {

namespace {

uint16_t readPassWord(AssemblerState& st) {
  uint8_t high = readPassByte(st.passFile);
  uint8_t low = readPassByte(st.passFile);
  return static_cast<uint16_t>(high << 8 | low);
}

bool inRange(uint16_t value, int low, int high) {
  auto v = static_cast<int16_t>(value);
  return v >= low && v <= high;
}

// Range warnings of pass 2 have no column; the byte is emitted all the same.
void checkRange(AssemblerState& st, uint16_t value, int low, int high, Message message) {
  if (!inRange(value, low, high)) addDiagnostic(st, message, 0);
}

void emitLow(AssemblerState& st, uint16_t value) {
  emitCodeByte(st, static_cast<uint8_t>(value));
}

void emitHigh(AssemblerState& st, uint16_t value) {
  emitCodeByte(st, static_cast<uint8_t>(value >> 8));
}

bool lineHasDiagnostics(const AssemblerState& st) { return st.diagnostics.count > 0; }

void switchSegment(AssemblerState& st) {
  if (SymbolRecord* current = st.SegmentTable[st.currentSegment & 0xFF]) current->value = st.pass2Counter;
  uint8_t segment = readPassByte(st.passFile);
  st.currentSegment = segment;
  SymbolRecord* next = st.SegmentTable[segment];
  st.pass2Counter = next != nullptr ? next->value : 0;
  st.activeSegmentBase = next != nullptr ? next->segmentOrigin : 0;
  st.listingAddress = st.pass2Counter;
  flushObjectRecord(st);
  switchObjectSegment(st, segment);
}

// Types up to 27, and 128 to 255 (negative as a signed byte).
void handleFirstGroup(AssemblerState& st) {
  uint8_t type = st.recordType;
  if (type >= RecBytes && type <= RecBytes + 7) {
    for (int i = 0; i < type; ++i) emitCodeByte(st, readPassByte(st.passFile));
    return;
  }
  switch (type) {
    case RecNop:
      return;
    case RecValueExpr:
      st.shownValue = evaluateNextStoredExpression(st);
      st.valueShown = true;
      return;
    case RecValue:
      st.shownValue = readPassWord(st);
      st.valueShown = true;
      return;
    case RecExprByte: {
      uint16_t v = evaluateNextStoredExpression(st);
      checkRange(st, v, -128, 255, MsgRangeByte);
      emitLow(st, v);
      return;
    }
    case RecExprWordHiLo: {
      uint16_t v = evaluateNextStoredExpression(st);
      emitHigh(st, v);
      emitLow(st, v);
      return;
    }
    case RecExprWordLoHi: {
      uint16_t v = evaluateNextStoredExpression(st);
      emitLow(st, v);
      emitHigh(st, v);
      return;
    }
    case RecOrigin:
      st.pass2Counter = readPassWord(st);
      st.listingAddress = st.pass2Counter;
      flushObjectRecord(st);
      return;
    case RecReserveDs:
    case RecReserveRs:
      // The listing line keeps the address before the reservation.
      st.pass2Counter = readPassWord(st);
      flushObjectRecord(st);
      return;
    case RecSegment:
      switchSegment(st);
      return;
    case RecListCont:
      listCodeOnlyLine(st);
      break;
    case RecLineEnd:
      listFullLine(st);
      break;
    case RecEject:
      newPage(st);
      return;
    case RecLineHidden:
      if (lineHasDiagnostics(st))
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
      break;
    case RecDiag: {
      uint8_t message = readPassByte(st.passFile);
      uint8_t column = readPassByte(st.passFile);
      addDiagnostic(st, message + 128u, column);
      return;
    }
    case RecEnd:
      st.pass2Running = false;
      return;
    default:
      st.host.console.line("loss of sync between first and second passes");
      return;
  }
  // Every line end leaves the address field to the next line.
  st.valueShown = false;
}

// Types 28 to 127.
void handleSecondGroup(AssemblerState& st) {
  switch (st.recordType) {
    case RecOpByte: {
      uint16_t v = evaluateNextStoredExpression(st);
      checkRange(st, v, -128, 255, MsgRangeByte);
      emitCodeByte(st, readPassByte(st.passFile));
      emitLow(st, v);
      return;
    }
    case RecOpPort: {
      uint16_t v = evaluateNextStoredExpression(st);
      checkRange(st, v, 0, 255, MsgRangeUnsignedByte);
      emitCodeByte(st, readPassByte(st.passFile));
      emitLow(st, v);
      return;
    }
    case RecOpWord: {
      uint16_t v = evaluateNextStoredExpression(st);
      emitCodeByte(st, readPassByte(st.passFile));
      emitLow(st, v);
      emitHigh(st, v);
      return;
    }
    case RecRestart: {
      uint16_t v = evaluateNextStoredExpression(st);
      if (v >= 64 || v % 8 != 0) addDiagnostic(st, MsgOutOfRange, 0);
      emitCodeByte(st, static_cast<uint8_t>(readPassByte(st.passFile) + (v & 0x38)));
      return;
    }
    case RecOpDisp: {
      uint16_t v = evaluateNextStoredExpression(st);
      checkRange(st, v, -128, 127, MsgRangeSignedByte);
      emitCodeByte(st, readPassByte(st.passFile));
      emitLow(st, v);
      return;
    }
    case RecInterruptMode: {
      uint16_t v = evaluateNextStoredExpression(st);
      emitCodeByte(st, 0xED);
      static constexpr uint8_t kModes[] = {0x46, 0x56, 0x5E};
      if (v > 2) {
        addDiagnostic(st, MsgRange1To7, 0);
        v = 0;
      }
      emitCodeByte(st, kModes[v]);
      return;
    }
    case RecPrefixDisp: {
      uint16_t v = evaluateNextStoredExpression(st);
      checkRange(st, v, -128, 127, MsgRangeSignedByte);
      emitCodeByte(st, readPassByte(st.passFile));
      emitCodeByte(st, readPassByte(st.passFile));
      emitLow(st, v);
      return;
    }
    case RecRelative: {
      uint16_t target = evaluateNextStoredExpression(st);
      emitCodeByte(st, readPassByte(st.passFile));
      // From the address after the displacement byte.
      auto distance = static_cast<uint16_t>(target - static_cast<uint16_t>(st.pass2Counter + 1));
      checkRange(st, distance, -128, 127, MsgRangeSignedByte);
      emitLow(st, distance);
      return;
    }
    case RecBitOp: {
      uint16_t bit = evaluateNextStoredExpression(st);
      checkRange(st, bit, 0, 7, MsgOutOfRange);
      emitCodeByte(st, static_cast<uint8_t>(readPassByte(st.passFile) + (bit & 7) * 8));
      return;
    }
    case RecBitIndexed: {
      uint16_t bit = evaluateNextStoredExpression(st);
      uint16_t displacement = evaluateNextStoredExpression(st);
      checkRange(st, displacement, -128, 127, MsgRangeSignedByte);
      emitCodeByte(st, readPassByte(st.passFile));
      emitCodeByte(st, readPassByte(st.passFile));
      emitLow(st, displacement);
      checkRange(st, bit, 0, 7, MsgOutOfRange);
      emitCodeByte(st, static_cast<uint8_t>(readPassByte(st.passFile) + (bit & 7) * 8));
      return;
    }
    default:
      return;  // not written by pass 1; passed over
  }
}

}  // namespace

void finishLine(AssemblerState& st) {
  if (st.token.code == TokBlank) scanToken(st);
  if (st.token.code != TokEndOfLine && !st.endOfSource) {
    addDiagnostic(st, MsgUnnecessaryExpressions, st.columnCounter);
    while (st.token.code != TokEndOfLine && !st.endOfSource) scanToken(st);
  }
  flushLineDiagnostics(st);
  bool listingOn = st.options.listingOn;
  if (!listingOn || !st.prevListed) {
    if (st.lineRecordType != RecListCont && st.lineRecordType != RecListContHidden)
      st.lineRecordType = RecLineHidden;
  }
  // A line with diagnostics is always listed in full.
  bool full = st.diagnostics.count > 0 && !st.dataContinued;
  emitByte(st, full ? static_cast<uint8_t>(RecLineEnd) : st.lineRecordType);
  st.prevListed = listingOn;
  st.columnCounter = 0;
  // The list is emptied before the next line's first token is read, so that a warning raised
  // by that token stays with its own line.
  st.diagnostics.count = 0;
  st.dataContinued = false;
  if (st.token.code == TokEndOfLine) scanToken(st);
}

void handleRecord(AssemblerState& st) {
  if (static_cast<int8_t>(st.recordType) <= RecEnd)
    handleFirstGroup(st);
  else
    handleSecondGroup(st);
}

void emitCodeByte(AssemblerState& st, uint8_t byte) {
  // The listing shows at most 8 bytes per line; the object file gets every byte.
  if (st.codeByteCount < static_cast<int16_t>(st.codeBytes.size()))
    st.codeBytes[static_cast<size_t>(st.codeByteCount++)] = byte;
  addObjectByte(st, byte);
  st.pass2Counter = static_cast<uint16_t>(st.pass2Counter + 1);
}

}  // namespace asm180
