// Operand analysis shared by the encoder families: what a register or condition token stands
// for.
#pragma once

#include <array>
#include <cstdint>

#include "lex/keywords.h"
#include "lex/token.h"

namespace asm180 {

// What one register or condition token can be.
struct RegisterInfo {
  int8_t reg8 = -1;       // 3-bit number of A, B ... L
  int8_t pair = -1;       // 2-bit number of BC, DE, HL, SP
  int8_t stackPair = -1;  // PUSH and POP: AF takes the place of SP
  int8_t condition = -1;  // 3-bit condition number; C is the carry condition 3
  uint8_t prefix = 0;     // 0xDD or 0xFD for IX and IY
};

// The registers and conditions that the encoders take apart: reg8, pair, stackPair,
// condition, prefix. (R and I only ever stand alone.)
struct RegisterRow {
  TokenCode code;
  RegisterInfo info;
};
inline constexpr RegisterRow kRegisterRows[] = {
    {TokenCode::TokA, {7, -1, -1, -1, 0}},
    {TokenCode::TokAF, {-1, -1, 3, -1, 0}},
    {TokenCode::TokB, {0, -1, -1, -1, 0}},
    {TokenCode::TokC, {1, -1, -1, 3, 0}},
    {TokenCode::TokD, {2, -1, -1, -1, 0}},
    {TokenCode::TokE, {3, -1, -1, -1, 0}},
    {TokenCode::TokH, {4, -1, -1, -1, 0}},
    {TokenCode::TokL, {5, -1, -1, -1, 0}},
    {TokenCode::TokHL, {-1, 2, 2, -1, 0}},
    {TokenCode::TokBC, {-1, 0, 0, -1, 0}},
    {TokenCode::TokDE, {-1, 1, 1, -1, 0}},
    {TokenCode::TokIX, {-1, -1, -1, -1, 0xDD}},
    {TokenCode::TokIY, {-1, -1, -1, -1, 0xFD}},
    {TokenCode::TokSP, {-1, 3, -1, -1, 0}},
    {TokenCode::TokNZ, {-1, -1, -1, 0, 0}},
    {TokenCode::TokZ, {-1, -1, -1, 1, 0}},
    {TokenCode::TokNC, {-1, -1, -1, 2, 0}},
    {TokenCode::TokPO, {-1, -1, -1, 4, 0}},
    {TokenCode::TokPE, {-1, -1, -1, 5, 0}},
    {TokenCode::TokP, {-1, -1, -1, 6, 0}},
    {TokenCode::TokM, {-1, -1, -1, 7, 0}},
};

// By token code; nothing for the codes that are no such register.
inline constexpr std::array<RegisterInfo, 256> kRegisterTable = [] {
  std::array<RegisterInfo, 256> table{};
  table.fill(RegisterInfo{});  // its defaults, not zeros, which g++ 12 gives the braces here
  for (const RegisterRow& row : kRegisterRows) table[codeNumber(row.code)] = row.info;
  return table;
}();

static_assert(
    [] {
      for (const RegisterRow& row : kRegisterRows)
        if (keywordGroup(row.code) != KeywordGroup::Register) return false;
      return true;
    }(),
    "a register row is a register or condition");

constexpr RegisterInfo registerInfo(TokenCode code) {
  return kRegisterTable[codeNumber(code)];
}

// IXH, IXL, IYH and IYL, reserved with --undocumented: the H or L field of an instruction
// under the prefix of their index register.
constexpr bool isIndexHalf(TokenCode code) {
  return code >= TokenCode::TokIXH && code <= TokenCode::TokIYL;
}

// A register or condition token, whether or not it fits the operand at hand.
constexpr bool isRegisterToken(TokenCode code) {
  return keywordGroup(code) == KeywordGroup::Register;
}
constexpr bool isReg8(TokenCode code) {
  return registerInfo(code).reg8 >= 0;
}
constexpr bool isPair(TokenCode code) {
  return registerInfo(code).pair >= 0;
}
constexpr bool isIndex(TokenCode code) {
  return registerInfo(code).prefix != 0;
}
constexpr bool isCondition(TokenCode code) {
  return registerInfo(code).condition >= 0;
}
constexpr uint8_t reg8Number(TokenCode code) {
  return static_cast<uint8_t>(registerInfo(code).reg8);
}
constexpr uint8_t pairNumber(TokenCode code) {
  return static_cast<uint8_t>(registerInfo(code).pair);
}
constexpr uint8_t conditionNumber(TokenCode code) {
  return static_cast<uint8_t>(registerInfo(code).condition);
}

// The prefix of a half's index register, and the register field it takes: that of H or L.
constexpr uint8_t halfPrefix(TokenCode half) {
  return half == TokenCode::TokIXH || half == TokenCode::TokIXL ? 0xDD : 0xFD;
}
constexpr uint8_t halfField(TokenCode half) {
  return half == TokenCode::TokIXH || half == TokenCode::TokIYH ? 4 : 5;
}

}  // namespace asm180
