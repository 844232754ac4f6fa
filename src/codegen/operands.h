// Operand analysis shared by the encoder families: what a register or condition token stands
// for, and the memory operands "(" ... ")" read in one place.
#pragma once

#include <array>
#include <cstdint>

#include "codegen/statement.h"
#include "lex/keywords.h"
#include "lex/token.h"

namespace asm180 {

// The forms of a memory operand, as a set of those an encoder takes.
enum MemoryForm : uint8_t {
  MemNone = 0,          // none of the forms taken
  MemHL = 1 << 0,       // (HL)
  MemBC = 1 << 1,       // (BC)
  MemDE = 1 << 2,       // (DE)
  MemSP = 1 << 3,       // (SP)
  MemC = 1 << 4,        // (C), the port of IN and OUT
  MemIndex = 1 << 5,    // (IX), (IY): JP's, with no displacement
  MemIndexed = 1 << 6,  // (IX+d), (IY+d); the sign starts the displacement d
  MemAddress = 1 << 7,  // (nn), and (n) for a port
};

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

// The expression first, so that the whole goes in two registers.
struct MemoryOperand {
  ExprResult value;  // of (xy+d) the displacement, of (nn) the address; else known 0
  MemoryForm form;
  TokenCode inner;  // the token after "("
  uint8_t column;   // of (xy+d) and (nn): the column reached after the expression, where a
                    // known value out of range is reported
};

// The forms that have a register inside, which closeMemoryOperand passes over.
constexpr unsigned kRegisterInside = MemHL | MemBC | MemDE | MemSP | MemC | MemIndex;

// The form a register inside "(" gives.
constexpr MemoryForm registerForm(TokenCode code) {
  switch (code) {
    case TokenCode::TokHL: return MemHL;
    case TokenCode::TokBC: return MemBC;
    case TokenCode::TokDE: return MemDE;
    case TokenCode::TokSP: return MemSP;
    case TokenCode::TokC: return MemC;
    case TokenCode::TokIX:
    case TokenCode::TokIY: return MemIndex;
    default: return MemNone;
  }
}

// The (xy+d) of readMemoryOperand, with the "(" read; out of line, the longest of the forms.
MemoryOperand readIndexed(Pass1& p, StatementContext& ctx);

// memory ::= "(" ( HL | BC | DE | SP | C | xy | xy+d | nn ) ")", as far as `forms` takes it.
// Reads the "(" (a missing one is "improper element in expression") and what stands inside:
// the register stays current, the expression of (xy+d) or (nn) is parsed (with (xy+d) the
// prefix goes into ctx.indexPrefix). A register of no form taken is an expression where (nn)
// is taken; otherwise "improper element in expression" at it, and MemNone. Inline, so that
// each encoder's set of forms is settled where it calls.
[[gnu::always_inline]] inline MemoryOperand readMemoryOperand(Pass1& p, StatementContext& ctx,
                                                              unsigned forms) {
  if (p.code() == TokenCode::TokLParen)
    p.nextToken();
  else
    p.warn(MsgImproperElement);
  const TokenCode inner = p.code();
  const MemoryForm form = registerForm(inner);
  if (form == MemIndex && (forms & MemIndexed) != 0) return readIndexed(p, ctx);
  if ((forms & form) != 0) return {ExprResult::known(0), form, inner, 0};
  if ((forms & MemAddress) != 0) {
    ExprResult nn = p.parseOperand();
    return {std::move(nn), MemAddress, inner, p.column()};
  }
  p.warn(MsgImproperElement);
  return {ExprResult::known(0), MemNone, inner, 0};
}

// Reads the rest of the operand: the register inside, if it is current, and the ")". Called
// before the code is written, except by the port operands, whose known value is checked
// before the ")".
[[gnu::always_inline]] inline void closeMemoryOperand(Pass1& p, const MemoryOperand& m) {
  if ((m.form & kRegisterInside) != 0) p.nextToken();
  expectToken(p, TokenCode::TokRParen, MsgUnmatchedParenthesis);
}

}  // namespace asm180
