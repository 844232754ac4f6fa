// The states of every instruction form the encoders accept, row by row as the manuals' tables
// give them: the Z80 CPU User Manual, and the HD64180 user's manual with the instruction
// summary of the Z80180, which gives the same states. The forms are those of the encoder tests
// with their bytes; every one of them must fall under exactly one row here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "instruction_forms.h"
#include "timing/timing.h"

namespace asm180::timing {
void PrintTo(const States& s, std::ostream* os) {
  *os << "{" << unsigned{s.states} << ", " << unsigned{s.taken} << "}";
}
}  // namespace asm180::timing

namespace {

using asm180::test::InstructionForm;
using asm180::timing::Flow;
using asm180::timing::States;
using asm180::timing::timeInstruction;
using enum asm180::timing::Flow;

// A row of the manuals' tables in their notation: r and r' a register of B, C, D, E, H, L, A;
// n, nn, e and p a number; b a bit number; +d a signed displacement; IX either index
// register; cc a condition; ss BC, DE, HL or SP; dd BC, DE or SP (the pairs of the ED forms,
// whose HL form the assembler writes without ED); qq BC, DE, HL or AF; pp BC, DE, SP or an
// index register; h a half of an index register. ALU stands for the eight operations of the
// accumulator (ADD A,r ... CP r), ROT for the seven rotates and
// shifts (RLC, RRC, RL, RR, SLA, SRA, SRL).
struct Row {
  const char* form;
  States z80;
  States hd64180;
  Flow flow = Next;
};

// States {s, t}: s not taken (a block instruction's last pass), t taken (a pass that repeats).
const Row kBoth[] = {
    // 8-bit loads.
    {"LD r,r'", {4, 4}, {4, 4}},
    {"LD r,n", {7, 7}, {6, 6}},
    {"LD r,(HL)", {7, 7}, {6, 6}},
    {"LD r,(IX+d)", {19, 19}, {14, 14}},
    {"LD (HL),r", {7, 7}, {7, 7}},
    {"LD (IX+d),r", {19, 19}, {15, 15}},
    {"LD (HL),n", {10, 10}, {9, 9}},
    {"LD (IX+d),n", {19, 19}, {15, 15}},
    {"LD A,(BC)", {7, 7}, {6, 6}},
    {"LD A,(DE)", {7, 7}, {6, 6}},
    {"LD A,(nn)", {13, 13}, {12, 12}},
    {"LD (BC),A", {7, 7}, {7, 7}},
    {"LD (DE),A", {7, 7}, {7, 7}},
    {"LD (nn),A", {13, 13}, {13, 13}},
    {"LD A,I", {9, 9}, {6, 6}},
    {"LD A,R", {9, 9}, {6, 6}},
    {"LD I,A", {9, 9}, {6, 6}},
    {"LD R,A", {9, 9}, {6, 6}},
    // 16-bit loads.
    {"LD ss,nn", {10, 10}, {9, 9}},
    {"LD IX,nn", {14, 14}, {12, 12}},
    {"LD HL,(nn)", {16, 16}, {15, 15}},
    {"LD dd,(nn)", {20, 20}, {18, 18}},
    {"LD IX,(nn)", {20, 20}, {18, 18}},
    {"LD (nn),HL", {16, 16}, {16, 16}},
    {"LD (nn),dd", {20, 20}, {19, 19}},
    {"LD (nn),IX", {20, 20}, {19, 19}},
    {"LD SP,HL", {6, 6}, {4, 4}},
    {"LD SP,IX", {10, 10}, {7, 7}},
    {"PUSH qq", {11, 11}, {11, 11}},
    {"PUSH IX", {15, 15}, {14, 14}},
    {"POP qq", {10, 10}, {9, 9}},
    {"POP IX", {14, 14}, {12, 12}},
    // Exchanges, block transfers and searches.
    {"EX DE,HL", {4, 4}, {3, 3}},
    {"EX AF,AF'", {4, 4}, {4, 4}},
    {"EXX", {4, 4}, {3, 3}},
    {"EX (SP),HL", {19, 19}, {16, 16}},
    {"EX (SP),IX", {23, 23}, {19, 19}},
    {"LDI", {16, 16}, {12, 12}},
    {"LDIR", {16, 21}, {12, 14}, Repeat},
    {"LDD", {16, 16}, {12, 12}},
    {"LDDR", {16, 21}, {12, 14}, Repeat},
    {"CPI", {16, 16}, {12, 12}},
    {"CPIR", {16, 21}, {12, 14}, Repeat},
    {"CPD", {16, 16}, {12, 12}},
    {"CPDR", {16, 21}, {12, 14}, Repeat},
    // 8-bit arithmetic and logic.
    {"ALU r", {4, 4}, {4, 4}},
    {"ALU n", {7, 7}, {6, 6}},
    {"ALU (HL)", {7, 7}, {6, 6}},
    {"ALU (IX+d)", {19, 19}, {14, 14}},
    {"INC r", {4, 4}, {4, 4}},
    {"INC (HL)", {11, 11}, {10, 10}},
    {"INC (IX+d)", {23, 23}, {18, 18}},
    {"DEC r", {4, 4}, {4, 4}},
    {"DEC (HL)", {11, 11}, {10, 10}},
    {"DEC (IX+d)", {23, 23}, {18, 18}},
    // General purpose and CPU control.
    {"DAA", {4, 4}, {4, 4}},
    {"CPL", {4, 4}, {3, 3}},
    {"NEG", {8, 8}, {6, 6}},
    {"CCF", {4, 4}, {3, 3}},
    {"SCF", {4, 4}, {3, 3}},
    {"NOP", {4, 4}, {3, 3}},
    {"HALT", {4, 4}, {3, 3}},
    {"DI", {4, 4}, {3, 3}},
    {"EI", {4, 4}, {3, 3}},
    {"IM n", {8, 8}, {6, 6}},
    // 16-bit arithmetic.
    {"ADD HL,ss", {11, 11}, {7, 7}},
    {"ADC HL,ss", {15, 15}, {10, 10}},
    {"SBC HL,ss", {15, 15}, {10, 10}},
    {"ADD IX,pp", {15, 15}, {10, 10}},
    {"INC ss", {6, 6}, {4, 4}},
    {"INC IX", {10, 10}, {7, 7}},
    {"DEC ss", {6, 6}, {4, 4}},
    {"DEC IX", {10, 10}, {7, 7}},
    // Rotates and shifts.
    {"RLCA", {4, 4}, {3, 3}},
    {"RLA", {4, 4}, {3, 3}},
    {"RRCA", {4, 4}, {3, 3}},
    {"RRA", {4, 4}, {3, 3}},
    {"ROT r", {8, 8}, {7, 7}},
    {"ROT (HL)", {15, 15}, {13, 13}},
    {"ROT (IX+d)", {23, 23}, {19, 19}},
    {"RLD", {18, 18}, {16, 16}},
    {"RRD", {18, 18}, {16, 16}},
    // Bit set, reset and test.
    {"BIT b,r", {8, 8}, {6, 6}},
    {"BIT b,(HL)", {12, 12}, {9, 9}},
    {"BIT b,(IX+d)", {20, 20}, {15, 15}},
    {"SET b,r", {8, 8}, {7, 7}},
    {"SET b,(HL)", {15, 15}, {13, 13}},
    {"SET b,(IX+d)", {23, 23}, {19, 19}},
    {"RES b,r", {8, 8}, {7, 7}},
    {"RES b,(HL)", {15, 15}, {13, 13}},
    {"RES b,(IX+d)", {23, 23}, {19, 19}},
    // Jumps.
    {"JP nn", {10, 10}, {9, 9}, Jump},
    {"JP cc,nn", {10, 10}, {6, 9}, JumpIf},
    {"JR e", {12, 12}, {8, 8}, Jump},
    {"JR cc,e", {7, 12}, {6, 8}, JumpIf},
    {"JP (HL)", {4, 4}, {3, 3}, Jump},
    {"JP (IX)", {8, 8}, {6, 6}, Jump},
    {"DJNZ e", {8, 13}, {7, 9}, JumpIf},
    // Calls and returns.
    {"CALL nn", {17, 17}, {16, 16}, Call},
    {"CALL cc,nn", {10, 17}, {6, 16}, CallIf},
    {"RET", {10, 10}, {9, 9}, Return},
    {"RET cc", {5, 11}, {5, 10}, ReturnIf},
    {"RETI", {14, 14}, {12, 12}, Return},
    {"RETN", {14, 14}, {12, 12}, Return},
    {"RST p", {11, 11}, {11, 11}, Call},
    // Input and output.
    {"IN A,(n)", {11, 11}, {9, 9}},
    {"IN r,(C)", {12, 12}, {9, 9}},
    {"INI", {16, 16}, {12, 12}},
    {"INIR", {16, 21}, {12, 14}, Repeat},
    {"IND", {16, 16}, {12, 12}},
    {"INDR", {16, 21}, {12, 14}, Repeat},
    {"OUT (n),A", {11, 11}, {10, 10}},
    {"OUT (C),r", {12, 12}, {10, 10}},
    {"OUTI", {16, 16}, {12, 12}},
    {"OTIR", {16, 21}, {12, 14}, Repeat},
    {"OUTD", {16, 16}, {12, 12}},
    {"OTDR", {16, 21}, {12, 14}, Repeat},
};

// The HD64180's own: the Z80 has none of them.
const Row kHd64180Only[] = {
    {"IN0 r,(n)", {}, {12, 12}},
    {"OUT0 (n),r", {}, {13, 13}},
    {"OTIM", {}, {14, 14}},
    {"OTIMR", {}, {14, 16}, Repeat},
    {"OTDM", {}, {14, 14}},
    {"OTDMR", {}, {14, 16}, Repeat},
    {"SLP", {}, {8, 8}},
    {"TST r", {}, {7, 7}},
    {"TST (HL)", {}, {10, 10}},
    {"TST n", {}, {9, 9}},
    {"TSTIO n", {}, {12, 12}},
    {"MLT ss", {}, {17, 17}},
};

// The undocumented Z80 instructions of --undocumented, on which the HD64180 traps.
const Row kUndocumented[] = {
    {"LD r,h", {8, 8}, {}},
    {"LD h,r", {8, 8}, {}},
    {"LD h,h", {8, 8}, {}},
    {"LD h,n", {11, 11}, {}},
    {"ALU h", {8, 8}, {}},
    {"INC h", {8, 8}, {}},
    {"DEC h", {8, 8}, {}},
    {"SLL r", {8, 8}, {}},
    {"SLL (HL)", {15, 15}, {}},
    {"SLL (IX+d)", {23, 23}, {}},
    {"SL1 r", {8, 8}, {}},
    {"SL1 (HL)", {15, 15}, {}},
    {"SL1 (IX+d)", {23, 23}, {}},
    {"IN F,(C)", {12, 12}, {}},
    {"IN (C)", {12, 12}, {}},
    {"OUT (C),0", {12, 12}, {}},
};

const std::map<std::string_view, std::vector<std::string_view>> kWords = {
    {"r'", {"B", "C", "D", "E", "H", "L", "A"}},
    {"r", {"B", "C", "D", "E", "H", "L", "A"}},
    {"IX", {"IX", "IY"}},
    {"cc", {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"}},
    {"ss", {"BC", "DE", "HL", "SP"}},
    {"dd", {"BC", "DE", "SP"}},
    {"qq", {"BC", "DE", "HL", "AF"}},
    {"pp", {"BC", "DE", "SP", "IX", "IY"}},
    {"h", {"IXH", "IXL", "IYH", "IYL", "XH", "XL", "YH", "YL"}},
    {"b", {"0", "1", "2", "3", "4", "5", "6", "7"}},
    {"ALU ", {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "}},
    {"ROT", {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SRL"}},
};

// The length of the number at the start of text (-128, 58, 0X3A, 0FFH), 0 if none.
size_t numberLength(std::string_view text) {
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t k = text.starts_with('-') ? 1 : 0;
  if (text.substr(k).starts_with("0X")) {
    const size_t first = k += 2;
    while (k < text.size() && isHex(text[k])) ++k;
    return k > first ? k : 0;
  }
  if (k >= text.size() || !isDigit(text[k])) return 0;
  size_t end = k;
  while (end < text.size() && isHex(text[end])) ++end;
  if (end < text.size() && text[end] == 'H') return end + 1;
  while (k < text.size() && isDigit(text[k])) ++k;
  return k;
}

// Whether the form (upper case) is written as the row says.
bool matches(std::string_view row, std::string_view form) {
  if (row.empty()) return form.empty();
  for (const auto& [word, alternatives] : kWords) {
    if (!row.starts_with(word)) continue;
    // "r" alone is not the start of "r'"; a word is whole where a letter follows.
    if (word == "r" && row.starts_with("r'")) continue;
    for (std::string_view a : alternatives)
      if (form.starts_with(a) && matches(row.substr(word.size()), form.substr(a.size())))
        return true;
    return false;
  }
  for (std::string_view number : {"nn", "n", "e", "p"}) {
    if (!row.starts_with(number)) continue;
    const size_t k = numberLength(form);
    return k > 0 && matches(row.substr(number.size()), form.substr(k));
  }
  if (row.starts_with("+d")) {
    if (!form.starts_with('+') && !form.starts_with('-')) return false;
    const size_t k = numberLength(form.substr(1));
    return k > 0 && matches(row.substr(2), form.substr(1 + k));
  }
  return !form.empty() && row[0] == form[0] && matches(row.substr(1), form.substr(1));
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Checks each form against the one row of `rows` it falls under, and that every row has a
// form.
void checkForms(const std::vector<InstructionForm>& forms, const std::vector<const Row*>& rows) {
  std::map<const Row*, int> used;
  for (const InstructionForm& form : forms) {
    SCOPED_TRACE(form.source + " (" + hex(form.bytes) + ")");
    std::vector<const Row*> found;
    for (const Row* row : rows)
      if (matches(row->form, upper(form.source))) found.push_back(row);
    ASSERT_EQ(found.size(), 1u) << "rows for the form: " << found.size();
    const Row& row = *found.front();
    ++used[&row];
    SCOPED_TRACE(row.form);
    const auto timing = timeInstruction(form.bytes);
    ASSERT_TRUE(timing.has_value());
    EXPECT_EQ(timing->z80, row.z80);
    EXPECT_EQ(timing->hd64180, row.hd64180);
    EXPECT_EQ(timing->flow, row.flow);
    EXPECT_EQ(timing->length, form.bytes.size());
  }
  for (const Row* row : rows) EXPECT_EQ(used.count(row), 1u) << "no form for the row " << row->form;
}

template <size_t N>
std::vector<const Row*> pointers(const Row (&rows)[N]) {
  std::vector<const Row*> out;
  for (const Row& row : rows) out.push_back(&row);
  return out;
}

TEST(TimingTable, EveryDocumentedFormHasTheStatesOfItsRowOnEachCpu) {
  const std::vector<InstructionForm> forms = asm180::test::documentedForms();
  ASSERT_GT(forms.size(), 400u);
  std::vector<const Row*> rows = pointers(kBoth);
  for (const Row* row : pointers(kHd64180Only)) rows.push_back(row);
  checkForms(forms, rows);
}

TEST(TimingTable, TheUndocumentedFormsHaveTheZ80sStatesAndNoneOnTheHd64180) {
  const std::vector<InstructionForm> forms = asm180::test::undocumentedForms();
  ASSERT_GT(forms.size(), 40u);
  checkForms(forms, pointers(kUndocumented));
}

// The figures that set the two CPUs apart, the HD64180 against the Z80.
TEST(TimingTable, GivesTheFiguresThatSetTheTwoCpusApart) {
  struct Case {
    std::vector<uint8_t> bytes;
    States z80, hd64180;
  };
  const Case cases[] = {
      {{0x00}, {4, 4}, {3, 3}},                  // NOP
      {{0xED, 0xB0}, {16, 21}, {12, 14}},        // LDIR
      {{0x10, 0xFE}, {8, 13}, {7, 9}},           // DJNZ
      {{0xCD, 0x00, 0x01}, {17, 17}, {16, 16}},  // CALL
      {{0xED, 0x4C}, {}, {17, 17}},              // MLT BC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    const auto timing = timeInstruction(c.bytes);
    ASSERT_TRUE(timing.has_value());
    EXPECT_EQ(timing->z80, c.z80);
    EXPECT_EQ(timing->hd64180, c.hd64180);
  }
}

// Bytes that are no whole instruction of the assembler's have no timing.
TEST(TimingTable, BytesThatAreNoInstructionHaveNoTiming) {
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      {0xCB},                    // a prefix alone
      {0xED},
      {0xDD, 0xCB, 0x05},        // DD CB d without its opcode
      {0x3E},                    // LD A,n without n
      {0xC3, 0x00},              // JP nn short of a byte
      {0x00, 0x05},              // a byte more than the instruction (INC 5 writes 00 05)
      {0xDD, 0x00},              // a prefix before an instruction that does not use HL
      {0xDD, 0x76},              // nor HALT
      {0xDD, 0xDD, 0x21, 0x00},  // two prefixes
      {0xDD, 0xCB, 0x05, 0x00},  // an indexed rotate that also loads a register
      {0xED, 0x00},              // IN0 without its port
      {0xED, 0x30, 0x10},        // IN0 and OUT0 have no form of register field 6
      {0xED, 0x31, 0x10},
      {0xED, 0x4E},              // ED opcodes that neither CPU documents
      {0xED, 0x77},
      {0xED, 0xA4},
      {0xED, 0xFF},
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(hex(bytes));
    EXPECT_FALSE(timeInstruction(bytes).has_value());
  }
}

}  // namespace
