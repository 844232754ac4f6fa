// The reserved words of the assembler: one list, from which the symbol table loads them and
// the dispatchers, the operand analysis and the hints learn what each token code is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lex/token.h"

namespace asm180 {

enum class KeywordGroup : uint8_t {
  None,  // a token that no reserved word reads as
  Mnemonic,
  Register,  // registers and conditions
  Directive,
  Operator,  // operator words, which a program may define as its own symbols
};

struct KeywordEntry {
  char name[9];    // 8 characters, blank-padded, NUL-terminated for convenience
  TokenCode code;  // the token the word reads as
  uint8_t redefinable;
  uint16_t value;
  uint8_t level;
  KeywordGroup group;
  bool undocumented;  // reserved only with --undocumented
};

namespace keyword_rows {

// Names are stored exactly as the lexer builds them: blank-padded to 8 characters.
constexpr KeywordEntry row(const char* name, TokenCode code, KeywordGroup group, uint16_t value,
                           bool undocumented) {
  KeywordEntry e{};
  std::size_t k = 0;
  for (; name[k] != '\0' && k < 8; ++k) e.name[k] = name[k];
  for (; k < 8; ++k) e.name[k] = ' ';
  e.name[8] = '\0';
  e.code = code;
  e.redefinable = group == KeywordGroup::Operator ? 1 : 0;
  e.value = value;
  e.level = 1;
  e.group = group;
  e.undocumented = undocumented;
  return e;
}
constexpr KeywordEntry mnemonic(const char* name, TokenCode code) {
  return row(name, code, KeywordGroup::Mnemonic, 0, false);
}
// With the register or condition encoding as its value.
constexpr KeywordEntry register_(const char* name, TokenCode code, uint16_t value) {
  return row(name, code, KeywordGroup::Register, value, false);
}
constexpr KeywordEntry directive(const char* name, TokenCode code) {
  return row(name, code, KeywordGroup::Directive, 0, false);
}
constexpr KeywordEntry operatorWord(const char* name, TokenCode code) {
  return row(name, code, KeywordGroup::Operator, 0, false);
}
constexpr KeywordEntry undocumentedMnemonic(const char* name, TokenCode code) {
  return row(name, code, KeywordGroup::Mnemonic, 0, true);
}
constexpr KeywordEntry undocumentedRegister(const char* name, TokenCode code) {
  return row(name, code, KeywordGroup::Register, 0, true);
}

using enum TokenCode;

// In load order: mnemonics, conditions and registers, directives, operator words, then the
// names that --undocumented reserves as well (without the option they are ordinary symbols).
inline constexpr auto kTable = std::to_array<KeywordEntry>({
    // Mnemonics. AND, OR and XOR carry dots so that only the operator rows below match a
    // word as the lexer reads it; the statement dispatcher rewrites the word to reach these.
    mnemonic("ADC", TokADC),
    mnemonic("ADD", TokADD),
    mnemonic("AND.....", TokInstrAnd),
    mnemonic("BIT", TokBIT),
    mnemonic("CALL", TokCALL),
    mnemonic("CCF", TokCCF),
    mnemonic("CP", TokCP),
    mnemonic("CPD", TokCPD),
    mnemonic("CPDR", TokCPDR),
    mnemonic("CPI", TokCPI),
    mnemonic("CPIR", TokCPIR),
    mnemonic("CPL", TokCPL),
    mnemonic("DAA", TokDAA),
    mnemonic("DEC", TokDEC),
    mnemonic("DI", TokDI),
    mnemonic("DJNZ", TokDJNZ),
    mnemonic("EI", TokEI),
    mnemonic("EX", TokEX),
    mnemonic("EXX", TokEXX),
    mnemonic("HALT", TokHALT),
    mnemonic("IM", TokIM),
    mnemonic("IN", TokIN),
    mnemonic("INC", TokINC),
    mnemonic("IND", TokIND),
    mnemonic("INDR", TokINDR),
    mnemonic("INI", TokINI),
    mnemonic("INIR", TokINIR),
    mnemonic("JP", TokJP),
    mnemonic("JR", TokJR),
    mnemonic("LD", TokLD),
    mnemonic("LDD", TokLDD),
    mnemonic("LDDR", TokLDDR),
    mnemonic("LDI", TokLDI),
    mnemonic("LDIR", TokLDIR),
    mnemonic("NEG", TokNEG),
    mnemonic("NOP", TokNOP),
    mnemonic("OR .....", TokInstrOr),
    mnemonic("OTDR", TokOTDR),
    mnemonic("OTIR", TokOTIR),
    mnemonic("OUT", TokOUT),
    mnemonic("OUTD", TokOUTD),
    mnemonic("OUTI", TokOUTI),
    mnemonic("POP", TokPOP),
    mnemonic("PUSH", TokPUSH),
    mnemonic("RES", TokRES),
    mnemonic("RET", TokRET),
    mnemonic("RETI", TokRETI),
    mnemonic("RETN", TokRETN),
    mnemonic("RL", TokRL),
    mnemonic("RLA", TokRLA),
    mnemonic("RLC", TokRLC),
    mnemonic("RLCA", TokRLCA),
    mnemonic("RLD", TokRLD),
    mnemonic("RR", TokRR),
    mnemonic("RRA", TokRRA),
    mnemonic("RRC", TokRRC),
    mnemonic("RRCA", TokRRCA),
    mnemonic("RRD", TokRRD),
    mnemonic("RST", TokRST),
    mnemonic("SBC", TokSBC),
    mnemonic("SCF", TokSCF),
    mnemonic("SET", TokSET),
    mnemonic("SLA", TokSLA),
    mnemonic("SRA", TokSRA),
    mnemonic("SRL", TokSRL),
    mnemonic("SUB", TokSUB),
    mnemonic("XOR.....", TokInstrXor),
    mnemonic("SLP", TokSLP),
    mnemonic("MLT", TokMLT),
    mnemonic("IN0", TokIN0),
    mnemonic("OUT0", TokOUT0),
    mnemonic("OTIM", TokOTIM),
    mnemonic("OTIMR", TokOTIMR),
    mnemonic("OTDM", TokOTDM),
    mnemonic("OTDMR", TokOTDMR),
    mnemonic("TSTIO", TokTSTIO),
    mnemonic("TST", TokTST),

    // Conditions and registers with their encodings. C serves as register and condition.
    register_("M", TokM, 7),
    register_("NC", TokNC, 2),
    register_("NZ", TokNZ, 0),
    register_("P", TokP, 6),
    register_("PE", TokPE, 5),
    register_("PO", TokPO, 4),
    register_("Z", TokZ, 1),
    register_("A", TokA, 7),
    register_("B", TokB, 0),
    register_("C", TokC, 1),
    register_("D", TokD, 2),
    register_("E", TokE, 3),
    register_("H", TokH, 4),
    register_("L", TokL, 5),
    register_("BC", TokBC, 0),
    register_("DE", TokDE, 1),
    register_("HL", TokHL, 2),
    register_("SP", TokSP, 3),
    register_("IX", TokIX, 0xDD),
    register_("IY", TokIY, 0xFD),
    register_("AF", TokAF, 3),
    register_("R", TokR, 0),
    register_("I", TokI, 0),

    // Directives.
    directive(".NULL", TokDirNull),
    directive(".OPDEF", TokDirOpdef),
    directive(".ORG", TokDirOrg),
    directive(".EJECT", TokDirEject),
    directive(".PAGE", TokDirPage),
    directive(".SET", TokDirSet),
    directive(".DB", TokDirDb),
    directive(".DW", TokDirDw),
    directive(".DRW", TokDirDrw),
    directive(".DS", TokDirDs),
    directive(".RS", TokDirRs),
    directive(".SEGMENT", TokDirSegment),
    directive(".CODE", TokDirCode),
    directive(".COMMAND", TokDirCommand),
    directive(".EQU", TokDirEqu),
    directive(".CEQU", TokDirCequ),
    directive(".CSET", TokDirCset),
    directive(".TITLE", TokDirTitle),
    directive(".ALIGN", TokDirAlign),
    directive(".END", TokDirEnd),

    // Operator words: a program may define them as its own symbols.
    operatorWord("AND", TokAnd),
    operatorWord("OR", TokOr),
    operatorWord("NOT", TokNot),
    operatorWord("XOR", TokXor),
    operatorWord("MOD", TokMod),
    operatorWord("SHL", TokShl),
    operatorWord("SHR", TokShr),

    // Reserved only with --undocumented, each name in the spellings Z80 sources use for it.
    undocumentedMnemonic("SLL", TokSLL),
    undocumentedMnemonic("SL1", TokSLL),
    undocumentedRegister("IXH", TokIXH),
    undocumentedRegister("IXL", TokIXL),
    undocumentedRegister("IYH", TokIYH),
    undocumentedRegister("IYL", TokIYL),
    undocumentedRegister("XH", TokIXH),
    undocumentedRegister("XL", TokIXL),
    undocumentedRegister("YH", TokIYH),
    undocumentedRegister("YL", TokIYL),
});

}  // namespace keyword_rows

inline constexpr const auto& KeywordTable = keyword_rows::kTable;

// What each token code is as a reserved word, by code.
inline constexpr std::array<KeywordGroup, 256> kKeywordGroups = [] {
  std::array<KeywordGroup, 256> groups{};
  for (const KeywordEntry& e : KeywordTable) groups[codeNumber(e.code)] = e.group;
  return groups;
}();

constexpr KeywordGroup keywordGroup(TokenCode code) {
  return kKeywordGroups[codeNumber(code)];
}

// Operation tokens of registers, conditions and mnemonics go to the instruction dispatcher;
// the others (directives, symbols, labels, operator words) to the directive dispatcher.
constexpr bool isInstructionCode(TokenCode code) {
  const KeywordGroup g = keywordGroup(code);
  return g == KeywordGroup::Mnemonic || g == KeywordGroup::Register;
}

// One group to each code, whichever word spells it.
static_assert(
    [] {
      for (const KeywordEntry& a : KeywordTable)
        for (const KeywordEntry& b : KeywordTable)
          if (a.code == b.code && a.group != b.group) return false;
      return true;
    }(),
    "a token code belongs to one group of reserved words");

}  // namespace asm180
