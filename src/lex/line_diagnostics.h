// The numbered diagnostics of the current source line. Every layer of the assembler records
// its problems here, each with the column it concerns (0 for none); the assembler run shows
// them on the console and lists them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace asm180 {

enum Message : uint8_t {
  MsgDiskFull = 1,
  MsgTooManySegments = 2,
  MsgInstackOverflow = 3,
  MsgBadOctalChar = 4,
  MsgBadBinaryChar = 5,
  MsgBadDecimalChar = 6,
  MsgUnnecessaryExpressions = 7,
  MsgTooManyLabels = 8,
  MsgStringTooLong = 9,
  MsgStringInExpression = 10,
  MsgUnmatchedParenthesis = 11,
  MsgRedefineSymbol = 12,
  MsgDivisionByZero = 13,
  MsgOriginNotEvaluated = 14,
  MsgUnimplementedEscape = 15,
  MsgBadIdentifierStart = 16,
  MsgImproperElement = 17,
  MsgExternDefined = 18,
  MsgCommaExpected = 19,
  MsgUndefinedOpcode = 20,
  MsgExprListLostSync = 21,
  MsgOperatorExpected = 22,
  MsgImproperOperand = 23,
  MsgOperandExpected = 24,
  MsgUnrecognizableOperand = 25,
  MsgNeedsFirstPassValue = 26,
  MsgRedefineNotAllowed = 27,
  MsgBadCharConstant = 28,
  MsgRedefineAsSegment = 29,
  MsgUnrecognizedChar = 30,
  MsgDeviceBeforePath = 31,
  MsgSourceSpecified = 32,
  MsgObjectSpecified = 33,
  MsgListSpecified = 34,
  MsgUnknownTerminator = 35,
  MsgRangeByte = 36,  // -128 to 255
  MsgRange0To15 = 37,
  MsgRange1To7 = 38,
  MsgBranchOutOfBounds = 39,
  MsgUndefinedSymbol = 40,
  MsgNoEndOfFileMark = 41,
  MsgCannotOpenListing = 42,
  MsgInvalidSwitch = 43,
  MsgImproperValue = 44,
  MsgMachineLevel = 45,
  MsgInvalidMachineLevel = 46,
  MsgRangeUnsignedByte = 47,  // 0 to 255
  MsgAddressMod2 = 48,
  MsgAddressMod4 = 49,
  MsgRangeSignedByte = 50,  // -128 to +127
  MsgOutOfRange = 51,
  MsgImmediateNotAllowed = 52,
  MsgRegisterOutOfRange = 53,
  MsgAutoIncrement = 54,
  MsgIndirectionNotAllowed = 55,
  MsgRightBracketExpected = 56,
  MsgMissingDigit = 57,        // B', O', Q', D', H', X' or 0x without a digit after it
  MsgMissingDollarDigit = 58,  // "$" without one: here it is no location counter
};

// A trap that one of the line's diagnostics fell into, noted by the code that saw it, so that
// the gnu form can add a note that names what to write instead.
enum class HintKind : uint8_t {
  DoubleQuotes,        // a character constant of several characters, meant as a string;
                       // `first`: its opening apostrophe's column
  IndexOffset,         // (IX) or (IY) without an offset; `first`: the register's column
  ImpliedAccumulator,  // SUB A,n and the like; `first`: the A's column, `second`: the comma's
  SignificantLength,   // a name defined again; `first`: its column
};

struct LineHint {
  HintKind kind;
  uint8_t message;  // the note follows the first diagnostic with this message...
  int16_t from;     // ...from this entry of the list on
  uint8_t first;
  uint8_t second;
};

class LineDiagnostics {
 public:
  // addDiagnostic: both arguments are taken modulo 256. A full list keeps its first 255
  // entries; the last one holds the latest diagnostic.
  void add(unsigned message, unsigned column) { add(message, column, column); }
  // The same, where the place of the diagnostic in the source (placeColumn) is not the column
  // the classic console and the listing show: a range warning of pass 2, which they show
  // without one, stands at its operand in the gnu form.
  void add(unsigned message, unsigned column, unsigned placeColumn) {
    if (count < static_cast<int16_t>(entries.size())) ++count;
    const auto k = static_cast<size_t>(count - 1);
    entries[k] = {static_cast<uint8_t>(message & 0xFF), static_cast<uint8_t>(column & 0xFF)};
    placeColumns[k] = static_cast<uint8_t>(placeColumn & 0xFF);
  }
  // Notes a trap for the next diagnostic with the message. A line keeps its first few.
  void hint(HintKind kind, unsigned message, uint8_t first = 0, uint8_t second = 0) {
    if (hintCount < hints.size())
      hints[hintCount++] = {kind, static_cast<uint8_t>(message), count, first, second};
  }
  bool empty() const { return count == 0; }
  void clear() {
    count = 0;
    hintCount = 0;
  }

  int16_t count = 0;
  // (message, column); entry k of the list is entries[k - 1]. A message above 128 was
  // already shown on the console in pass 1.
  std::array<std::pair<uint8_t, uint8_t>, 256> entries{};
  // The column of each entry's place in the source line, 0 for none.
  std::array<uint8_t, 256> placeColumns{};
  uint8_t hintCount = 0;
  std::array<LineHint, 4> hints{};
};

}  // namespace asm180
