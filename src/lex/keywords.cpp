#include "lex/keywords.h"

#include <cstddef>

namespace asm180 {

namespace {

using enum TokenCode;

// Names are stored exactly as the lexer builds them: blank-padded to 8 characters.
constexpr KeywordEntry row(const char* name, TokenCode code, uint16_t value = 0,
                           uint8_t redefinable = 0) {
  // Value-initialising clears the whole record first, so no byte is left indeterminate when the
  // constant is evaluated.
  KeywordEntry e{};
  std::size_t k = 0;
  // The bound of 8 keeps a longer literal inside the field by cutting it, just as the lexer drops
  // characters after the eighth. ".SEGMENT" fills the field exactly.
  for (; name[k] != '\0' && k < 8; ++k) e.name[k] = name[k];
  // Goes on from where the copy stopped: "LD" leaves k at 2, so six blanks follow. An
  // eight-character name gets none.
  for (; k < 8; ++k) e.name[k] = ' ';
  e.name[8] = '\0';
  e.code = code;
  e.redefinable = redefinable;
  e.value = value;
  e.level = 1;
  return e;
}

}  // namespace

// The size is fixed here and in the header, so both change with the number of rows. One row too
// many fails to compile, but one too few compiles and leaves a zeroed entry at the end. Values are
// not unique: SP and AF both hold 3, and only the token code tells them apart. C holds 1, its
// register number, whereas the Z80 encodes the carry condition as 3, so this value does not serve
// as the condition code.
constexpr std::array<KeywordEntry, 127> KeywordTable = {{
    // Mnemonics. AND, OR and XOR carry dots so that only the operator rows below match a
    // word as the lexer reads it; the statement dispatcher rewrites the word to reach these.
    row("ADC", TokADC),
    row("ADD", TokADD),
    row("AND.....", TokInstrAnd),
    row("BIT", TokBIT),
    row("CALL", TokCALL),
    row("CCF", TokCCF),
    row("CP", TokCP),
    row("CPD", TokCPD),
    row("CPDR", TokCPDR),
    row("CPI", TokCPI),
    row("CPIR", TokCPIR),
    row("CPL", TokCPL),
    row("DAA", TokDAA),
    row("DEC", TokDEC),
    row("DI", TokDI),
    row("DJNZ", TokDJNZ),
    row("EI", TokEI),
    row("EX", TokEX),
    row("EXX", TokEXX),
    row("HALT", TokHALT),
    row("IM", TokIM),
    row("IN", TokIN),
    row("INC", TokINC),
    row("IND", TokIND),
    row("INDR", TokINDR),
    row("INI", TokINI),
    row("INIR", TokINIR),
    row("JP", TokJP),
    row("JR", TokJR),
    row("LD", TokLD),
    row("LDD", TokLDD),
    row("LDDR", TokLDDR),
    row("LDI", TokLDI),
    row("LDIR", TokLDIR),
    row("NEG", TokNEG),
    row("NOP", TokNOP),
    row("OR .....", TokInstrOr),
    row("OTDR", TokOTDR),
    row("OTIR", TokOTIR),
    row("OUT", TokOUT),
    row("OUTD", TokOUTD),
    row("OUTI", TokOUTI),
    row("POP", TokPOP),
    row("PUSH", TokPUSH),
    row("RES", TokRES),
    row("RET", TokRET),
    row("RETI", TokRETI),
    row("RETN", TokRETN),
    row("RL", TokRL),
    row("RLA", TokRLA),
    row("RLC", TokRLC),
    row("RLCA", TokRLCA),
    row("RLD", TokRLD),
    row("RR", TokRR),
    row("RRA", TokRRA),
    row("RRC", TokRRC),
    row("RRCA", TokRRCA),
    row("RRD", TokRRD),
    row("RST", TokRST),
    row("SBC", TokSBC),
    row("SCF", TokSCF),
    row("SET", TokSET),
    row("SLA", TokSLA),
    row("SRA", TokSRA),
    row("SRL", TokSRL),
    row("SUB", TokSUB),
    row("XOR.....", TokInstrXor),
    row("SLP", TokSLP),
    row("MLT", TokMLT),
    row("IN0", TokIN0),
    row("OUT0", TokOUT0),
    row("OTIM", TokOTIM),
    row("OTIMR", TokOTIMR),
    row("OTDM", TokOTDM),
    row("OTDMR", TokOTDMR),
    row("TSTIO", TokTSTIO),
    row("TST", TokTST),

    // Conditions and registers with their encodings. C serves as register and condition.
    row("M", TokM, 7),
    row("NC", TokNC, 2),
    row("NZ", TokNZ, 0),
    row("P", TokP, 6),
    row("PE", TokPE, 5),
    row("PO", TokPO, 4),
    row("Z", TokZ, 1),
    row("A", TokA, 7),
    row("B", TokB, 0),
    row("C", TokC, 1),
    row("D", TokD, 2),
    row("E", TokE, 3),
    row("H", TokH, 4),
    row("L", TokL, 5),
    row("BC", TokBC, 0),
    row("DE", TokDE, 1),
    row("HL", TokHL, 2),
    row("SP", TokSP, 3),
    row("IX", TokIX, 0xDD),
    row("IY", TokIY, 0xFD),
    row("AF", TokAF, 3),
    row("R", TokR, 0),
    row("I", TokI, 0),

    // Directives.
    row(".NULL", TokDirNull),
    row(".OPDEF", TokDirOpdef),
    row(".ORG", TokDirOrg),
    row(".EJECT", TokDirEject),
    row(".PAGE", TokDirPage),
    row(".SET", TokDirSet),
    row(".DB", TokDirDb),
    row(".DW", TokDirDw),
    row(".DRW", TokDirDrw),
    row(".DS", TokDirDs),
    row(".RS", TokDirRs),
    row(".SEGMENT", TokDirSegment),
    row(".CODE", TokDirCode),
    row(".COMMAND", TokDirCommand),
    row(".EQU", TokDirEqu),
    row(".CEQU", TokDirCequ),
    row(".CSET", TokDirCset),
    row(".TITLE", TokDirTitle),
    row(".ALIGN", TokDirAlign),
    row(".END", TokDirEnd),

    // Operator words: a program may define them as its own symbols.
    row("AND", TokAnd, 0, 1),
    row("OR", TokOr, 0, 1),
    row("NOT", TokNot, 0, 1),
    row("XOR", TokXor, 0, 1),
    row("MOD", TokMod, 0, 1),
    row("SHL", TokShl, 0, 1),
    row("SHR", TokShr, 0, 1),
}};

// Each name in the spellings Z80 sources use for it.
constexpr std::array<KeywordEntry, 10> UndocumentedKeywordTable = {{
    row("SLL", TokSLL),
    row("SL1", TokSLL),
    row("IXH", TokIXH),
    row("IXL", TokIXL),
    row("IYH", TokIYH),
    row("IYL", TokIYL),
    row("XH", TokIXH),
    row("XL", TokIXL),
    row("YH", TokIYH),
    row("YL", TokIYL),
}};

}  // namespace asm180
