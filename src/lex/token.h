// The tokens of the lexer. Their codes follow the one numbering of the reserved words, which
// symbol codes (symbol_table.h) and expression elements (expr/expression.h) share as values
// but not as types.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace asm180 {

enum class TokenCode : uint8_t {
  // Directives.
  TokDirNull = 0,
  TokDirOpdef = 1,
  TokDirOrg = 2,
  TokDirEject = 3,
  TokDirPage = 4,
  TokDirSet = 5,
  TokDirDb = 6,
  TokDirDw = 7,
  TokDirDrw = 8,
  TokDirDs = 9,
  TokDirCset = 10,
  TokDirCequ = 11,
  TokDirRs = 12,
  TokDirSegment = 13,
  TokDirCode = 14,  // also every segment name
  TokDirCommand = 15,
  TokDirEqu = 16,
  TokDirEnd = 17,
  TokDirTitle = 18,
  TokDirAlign = 19,

  TokSymbol = 20,
  TokAt = 21,
  TokHash = 22,
  TokLabel = 23,
  TokMod = 24,
  TokPlus = 30,
  TokMinus = 32,
  TokAnd = 33,
  TokOr = 35,
  TokXor = 36,
  TokStar = 37,
  TokSlash = 38,
  TokShl = 39,
  TokShr = 40,
  TokNot = 41,
  TokRParen = 42,
  TokLParen = 43,
  TokEndOfLine = 44,
  TokEndOfFile = 45,
  TokNumber = 46,
  TokString = 51,
  TokLBracket = 53,
  TokRBracket = 54,
  TokGreater = 55,
  TokLess = 56,
  TokEqual = 60,
  TokComma = 62,
  TokBlank = 66,
  TokIdentifier = 67,

  // Registers and conditions.
  TokA = 68,
  TokAF = 69,
  TokB = 70,
  TokC = 71,
  TokD = 72,
  TokE = 73,
  TokH = 74,
  TokL = 75,
  TokHL = 76,
  TokBC = 77,
  TokDE = 78,
  TokIX = 79,
  TokIY = 80,
  TokSP = 81,
  TokNZ = 83,
  TokZ = 84,
  TokNC = 85,
  TokPO = 86,
  TokPE = 87,
  TokP = 88,
  TokM = 89,
  TokR = 90,
  TokI = 91,

  // Mnemonics.
  TokADC = 92,
  TokADD = 93,
  TokInstrAnd = 94,  // "AND....."
  TokBIT = 95,
  TokCALL = 96,
  TokCCF = 97,
  TokCP = 98,
  TokCPD = 99,
  TokCPDR = 100,
  TokCPI = 101,
  TokCPIR = 102,
  TokCPL = 103,
  TokDAA = 104,
  TokDEC = 105,
  TokDI = 106,
  TokDJNZ = 107,
  TokEI = 108,
  TokEX = 109,
  TokEXX = 110,
  TokHALT = 111,
  TokIM = 112,
  TokIN = 113,
  TokINC = 114,
  TokIND = 115,
  TokINDR = 116,
  TokINI = 117,
  TokINIR = 118,
  TokJP = 119,
  TokJR = 120,
  TokLD = 121,
  TokLDD = 122,
  TokLDDR = 123,
  TokLDI = 124,
  TokLDIR = 125,
  TokNEG = 126,
  TokNOP = 127,
  TokInstrOr = 128,  // "OR ....."
  TokOTDR = 129,
  TokOTIR = 130,
  TokOUT = 131,
  TokOUTD = 132,
  TokOUTI = 133,
  TokPOP = 134,
  TokPUSH = 135,
  TokRES = 136,
  TokRET = 137,
  TokRETI = 138,
  TokRETN = 139,
  TokRL = 140,
  TokRLA = 141,
  TokRLC = 142,
  TokRLCA = 143,
  TokRLD = 144,
  TokRR = 145,
  TokRRA = 146,
  TokRRC = 147,
  TokRRCA = 148,
  TokRRD = 149,
  TokRST = 150,
  TokSBC = 151,
  TokSCF = 152,
  TokSET = 153,
  TokSLA = 154,
  TokSRA = 155,
  TokSRL = 156,
  TokSUB = 157,
  TokSLP = 158,
  TokMLT = 159,
  TokIN0 = 160,
  TokOUT0 = 161,
  TokOTIM = 162,
  TokOTIMR = 163,
  TokOTDM = 164,
  TokOTDMR = 165,
  TokTSTIO = 166,
  TokTST = 167,
  TokInstrXor = 168,  // "XOR....."

  // Reserved only with --undocumented: the Z80's undocumented shift and the halves of the
  // index registers.
  TokSLL = 169,
  TokIXH = 170,
  TokIXL = 171,
  TokIYH = 172,
  TokIYL = 173,
};

// The numeric code, for tables indexed by it.
constexpr uint8_t codeNumber(TokenCode code) {
  return static_cast<uint8_t>(code);
}

// A name of 8 characters, upper case, blank-padded.
using SymbolName = std::array<char, 8>;

struct SymbolRecord;

struct Token {
  SymbolName name{};       // for a name: 8 characters, upper case, blank-padded
  uint8_t nameLength = 0;  // 8 for a name; 0 once an operator character emptied it
  uint8_t kind = 0;        // kind of the symbol record found for a name
  TokenCode code{};
  uint16_t value = 0;  // number or character constant; length of a string
  SymbolRecord* symbol = nullptr;
  uint8_t column = 0;  // column of the token's first character
  std::string text;    // the contents of a string token
};

}  // namespace asm180
