// Numbered diagnostics of a source line, their console forms and their listing lines.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace asm180 {

struct AssemblerState;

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
  MsgRangeByte = 36,          // -128 to 255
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
  MsgRangeSignedByte = 50,    // -128 to +127
  MsgOutOfRange = 51,
  MsgImmediateNotAllowed = 52,
  MsgRegisterOutOfRange = 53,
  MsgAutoIncrement = 54,
  MsgIndirectionNotAllowed = 55,
  MsgRightBracketExpected = 56,
};

// Texts 1 to 56 as stored, severity letter first; entry 0 is unused.
extern const std::array<std::string_view, 57> MessageTable;

struct LineDiagnostics {
  int16_t count = 0;
  // (message, column); entry k of the list is entries[k - 1]. A message above 128 was
  // already shown on the console in pass 1.
  std::array<std::pair<uint8_t, uint8_t>, 256> entries{};
};

// Both arguments are taken modulo 256.
void addDiagnostic(AssemblerState& st, unsigned message, unsigned column);
// Pass 1: writes the line's diagnostics to the pass file and echoes them on the console.
void flushLineDiagnostics(AssemblerState& st);
// Pass 2: counts, shows and lists the line's diagnostics, then empties the list.
void reportLineDiagnostics(AssemblerState& st);

}  // namespace asm180
