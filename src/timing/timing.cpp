#include "timing/timing.h"

#include <array>
#include <cstddef>

namespace asm180::timing {

namespace {

using enum Flow;

// One row of the manuals' tables: the opcode bytes it covers ((byte & mask) == opcode, the
// first row that matches wins), the length of the whole instruction with its prefixes, and
// the states on each CPU. A `taken` of 0 is the same as `states`; a CPU without the
// instruction has no states. A row of length 0 covers opcodes that are no instruction, so
// that the rows after it leave them out.
struct Row {
  const char* form;
  uint8_t opcode;
  uint8_t mask;
  uint8_t length;
  Flow flow;
  States z80;
  States hd64180;
};

// Z80: Zilog Z80 CPU User Manual (UM0080), and for the undocumented forms the counts of the
// Z80 itself. HD64180: Hitachi HD64180 user's manual, and the instruction summary of Zilog's
// Z80180 manual (UM0050), which gives the same states.

// Opcodes without a prefix.
constexpr Row kPlain[] = {
    {"NOP", 0x00, 0xFF, 1, Next, {4}, {3}},
    {"LD dd,nn", 0x01, 0xCF, 3, Next, {10}, {9}},
    {"LD (BC),A", 0x02, 0xFF, 1, Next, {7}, {7}},
    {"LD (DE),A", 0x12, 0xFF, 1, Next, {7}, {7}},
    {"LD (nn),HL", 0x22, 0xFF, 3, Next, {16}, {16}},
    {"LD (nn),A", 0x32, 0xFF, 3, Next, {13}, {13}},
    {"INC ss", 0x03, 0xCF, 1, Next, {6}, {4}},
    {"DEC ss", 0x0B, 0xCF, 1, Next, {6}, {4}},
    {"INC (HL)", 0x34, 0xFF, 1, Next, {11}, {10}},
    {"DEC (HL)", 0x35, 0xFF, 1, Next, {11}, {10}},
    {"LD (HL),n", 0x36, 0xFF, 2, Next, {10}, {9}},
    {"INC r", 0x04, 0xC7, 1, Next, {4}, {4}},
    {"DEC r", 0x05, 0xC7, 1, Next, {4}, {4}},
    {"LD r,n", 0x06, 0xC7, 2, Next, {7}, {6}},
    {"RLCA, RRCA, RLA, RRA", 0x07, 0xE7, 1, Next, {4}, {3}},
    {"DAA", 0x27, 0xFF, 1, Next, {4}, {4}},
    {"CPL", 0x2F, 0xFF, 1, Next, {4}, {3}},
    {"SCF", 0x37, 0xFF, 1, Next, {4}, {3}},
    {"CCF", 0x3F, 0xFF, 1, Next, {4}, {3}},
    {"EX AF,AF'", 0x08, 0xFF, 1, Next, {4}, {4}},
    {"ADD HL,ss", 0x09, 0xCF, 1, Next, {11}, {7}},
    {"LD A,(BC)", 0x0A, 0xFF, 1, Next, {7}, {6}},
    {"LD A,(DE)", 0x1A, 0xFF, 1, Next, {7}, {6}},
    {"LD HL,(nn)", 0x2A, 0xFF, 3, Next, {16}, {15}},
    {"LD A,(nn)", 0x3A, 0xFF, 3, Next, {13}, {12}},
    {"DJNZ e", 0x10, 0xFF, 2, JumpIf, {8, 13}, {7, 9}},
    {"JR e", 0x18, 0xFF, 2, Jump, {12}, {8}},
    {"JR cc,e", 0x20, 0xE7, 2, JumpIf, {7, 12}, {6, 8}},
    {"HALT", 0x76, 0xFF, 1, Next, {4}, {3}},
    {"LD (HL),r", 0x70, 0xF8, 1, Next, {7}, {7}},
    {"LD r,(HL)", 0x46, 0xC7, 1, Next, {7}, {6}},
    {"LD r,r'", 0x40, 0xC0, 1, Next, {4}, {4}},
    {"ADD A,(HL) ... CP (HL)", 0x86, 0xC7, 1, Next, {7}, {6}},
    {"ADD A,r ... CP r", 0x80, 0xC0, 1, Next, {4}, {4}},
    {"RET cc", 0xC0, 0xC7, 1, ReturnIf, {5, 11}, {5, 10}},
    {"POP qq", 0xC1, 0xCF, 1, Next, {10}, {9}},
    {"JP cc,nn", 0xC2, 0xC7, 3, JumpIf, {10, 10}, {6, 9}},
    {"JP nn", 0xC3, 0xFF, 3, Jump, {10}, {9}},
    {"CALL cc,nn", 0xC4, 0xC7, 3, CallIf, {10, 17}, {6, 16}},
    {"PUSH qq", 0xC5, 0xCF, 1, Next, {11}, {11}},
    {"ADD A,n ... CP n", 0xC6, 0xC7, 2, Next, {7}, {6}},
    {"RST p", 0xC7, 0xC7, 1, Call, {11}, {11}},
    {"RET", 0xC9, 0xFF, 1, Return, {10}, {9}},
    {"CALL nn", 0xCD, 0xFF, 3, Call, {17}, {16}},
    {"OUT (n),A", 0xD3, 0xFF, 2, Next, {11}, {10}},
    {"EXX", 0xD9, 0xFF, 1, Next, {4}, {3}},
    {"IN A,(n)", 0xDB, 0xFF, 2, Next, {11}, {9}},
    {"EX (SP),HL", 0xE3, 0xFF, 1, Next, {19}, {16}},
    {"JP (HL)", 0xE9, 0xFF, 1, Jump, {4}, {3}},
    {"EX DE,HL", 0xEB, 0xFF, 1, Next, {4}, {3}},
    {"DI", 0xF3, 0xFF, 1, Next, {4}, {3}},
    {"LD SP,HL", 0xF9, 0xFF, 1, Next, {6}, {4}},
    {"EI", 0xFB, 0xFF, 1, Next, {4}, {3}},
};

// After CB.
constexpr Row kBits[] = {
    {"SLL (HL)", 0x36, 0xFF, 2, Next, {15}, {}},
    {"SLL r", 0x30, 0xF8, 2, Next, {8}, {}},
    {"RLC (HL) ... SRL (HL)", 0x06, 0xC7, 2, Next, {15}, {13}},
    {"RLC r ... SRL r", 0x00, 0xC0, 2, Next, {8}, {7}},
    {"BIT b,(HL)", 0x46, 0xC7, 2, Next, {12}, {9}},
    {"BIT b,r", 0x40, 0xC0, 2, Next, {8}, {6}},
    {"SET b,(HL), RES b,(HL)", 0x86, 0x87, 2, Next, {15}, {13}},
    {"SET b,r, RES b,r", 0x80, 0x80, 2, Next, {8}, {7}},
};

// After ED.
constexpr Row kExtended[] = {
    {"IN0 and OUT0 of no register", 0x30, 0xFE, 0, Next, {}, {}},
    {"IN0 r,(n)", 0x00, 0xC7, 3, Next, {}, {12}},
    {"OUT0 (n),r", 0x01, 0xC7, 3, Next, {}, {13}},
    {"TST (HL)", 0x34, 0xFF, 2, Next, {}, {10}},
    {"TST r", 0x04, 0xC7, 2, Next, {}, {7}},
    {"IN F,(C)", 0x70, 0xFF, 2, Next, {12}, {}},
    {"OUT (C),0", 0x71, 0xFF, 2, Next, {12}, {}},
    {"IN r,(C)", 0x40, 0xC7, 2, Next, {12}, {9}},
    {"OUT (C),r", 0x41, 0xC7, 2, Next, {12}, {10}},
    {"SBC HL,ss", 0x42, 0xCF, 2, Next, {15}, {10}},
    {"ADC HL,ss", 0x4A, 0xCF, 2, Next, {15}, {10}},
    {"LD (nn),dd", 0x43, 0xCF, 4, Next, {20}, {19}},
    {"LD dd,(nn)", 0x4B, 0xCF, 4, Next, {20}, {18}},
    {"NEG", 0x44, 0xFF, 2, Next, {8}, {6}},
    {"RETN", 0x45, 0xFF, 2, Return, {14}, {12}},
    {"RETI", 0x4D, 0xFF, 2, Return, {14}, {12}},
    {"IM 0", 0x46, 0xFF, 2, Next, {8}, {6}},
    {"IM 1", 0x56, 0xFF, 2, Next, {8}, {6}},
    {"IM 2", 0x5E, 0xFF, 2, Next, {8}, {6}},
    {"LD I,A", 0x47, 0xFF, 2, Next, {9}, {6}},
    {"LD R,A", 0x4F, 0xFF, 2, Next, {9}, {6}},
    {"LD A,I", 0x57, 0xFF, 2, Next, {9}, {6}},
    {"LD A,R", 0x5F, 0xFF, 2, Next, {9}, {6}},
    {"MLT ww", 0x4C, 0xCF, 2, Next, {}, {17}},
    {"TST n", 0x64, 0xFF, 3, Next, {}, {9}},
    {"RRD", 0x67, 0xFF, 2, Next, {18}, {16}},
    {"RLD", 0x6F, 0xFF, 2, Next, {18}, {16}},
    {"TSTIO n", 0x74, 0xFF, 3, Next, {}, {12}},
    {"SLP", 0x76, 0xFF, 2, Next, {}, {8}},
    {"OTIM, OTDM", 0x83, 0xF7, 2, Next, {}, {14}},
    {"OTIMR, OTDMR", 0x93, 0xF7, 2, Repeat, {}, {14, 16}},
    {"LDI, CPI, INI, OUTI, LDD, CPD, IND, OUTD", 0xA0, 0xF4, 2, Next, {16}, {12}},
    {"LDIR, CPIR, INIR, OTIR, LDDR, CPDR, INDR, OTDR", 0xB0, 0xF4, 2, Repeat, {16, 21}, {12, 14}},
};

// After DD or FD: the forms of HL made IX or IY, and the halves of --undocumented.
constexpr Row kIndexed[] = {
    {"ADD IX,pp", 0x09, 0xCF, 2, Next, {15}, {10}},
    {"LD IX,nn", 0x21, 0xFF, 4, Next, {14}, {12}},
    {"LD (nn),IX", 0x22, 0xFF, 4, Next, {20}, {19}},
    {"INC IX", 0x23, 0xFF, 2, Next, {10}, {7}},
    {"LD IX,(nn)", 0x2A, 0xFF, 4, Next, {20}, {18}},
    {"DEC IX", 0x2B, 0xFF, 2, Next, {10}, {7}},
    {"INC (IX+d)", 0x34, 0xFF, 3, Next, {23}, {18}},
    {"DEC (IX+d)", 0x35, 0xFF, 3, Next, {23}, {18}},
    {"LD (IX+d),n", 0x36, 0xFF, 4, Next, {19}, {15}},
    {"INC IXH, DEC IXH, INC IXL, DEC IXL", 0x24, 0xF6, 2, Next, {8}, {}},
    {"LD IXH,n, LD IXL,n", 0x26, 0xF7, 3, Next, {11}, {}},
    {"HALT under a prefix", 0x76, 0xFF, 0, Next, {}, {}},
    {"LD (IX+d),r", 0x70, 0xF8, 3, Next, {19}, {15}},
    {"LD r,(IX+d)", 0x46, 0xC7, 3, Next, {19}, {14}},
    {"LD IXH,r, LD IXL,r", 0x60, 0xF0, 2, Next, {8}, {}},
    {"LD r,IXH, LD r,IXL", 0x44, 0xC6, 2, Next, {8}, {}},
    {"ADD A,(IX+d) ... CP (IX+d)", 0x86, 0xC7, 3, Next, {19}, {14}},
    {"ADD A,IXH ... CP IXL", 0x84, 0xC6, 2, Next, {8}, {}},
    {"POP IX", 0xE1, 0xFF, 2, Next, {14}, {12}},
    {"EX (SP),IX", 0xE3, 0xFF, 2, Next, {23}, {19}},
    {"PUSH IX", 0xE5, 0xFF, 2, Next, {15}, {14}},
    {"JP (IX)", 0xE9, 0xFF, 2, Jump, {8}, {6}},
    {"LD SP,IX", 0xF9, 0xFF, 2, Next, {10}, {7}},
};

// The last byte of DD CB d op or FD CB d op.
constexpr Row kIndexedBits[] = {
    {"SLL (IX+d)", 0x36, 0xFF, 4, Next, {23}, {}},
    {"RLC (IX+d) ... SRL (IX+d)", 0x06, 0xC7, 4, Next, {23}, {19}},
    {"BIT b,(IX+d)", 0x46, 0xC7, 4, Next, {20}, {15}},
    {"SET b,(IX+d), RES b,(IX+d)", 0x86, 0x87, 4, Next, {23}, {19}},
};

// For each opcode byte, 1 + the index of its row, or 0 for none.
template <size_t N>
constexpr std::array<uint8_t, 256> rowIndex(const Row (&rows)[N]) {
  static_assert(N < 255);
  std::array<uint8_t, 256> index{};
  for (size_t op = 0; op < 256; ++op) {
    for (size_t k = 0; k < N; ++k) {
      if ((op & rows[k].mask) == rows[k].opcode) {
        index[op] = rows[k].length == 0 ? 0 : static_cast<uint8_t>(k + 1);
        break;
      }
    }
  }
  return index;
}

struct Space {
  const Row* rows;
  std::array<uint8_t, 256> index;
};

constexpr Space kPlainSpace{kPlain, rowIndex(kPlain)};
constexpr Space kBitsSpace{kBits, rowIndex(kBits)};
constexpr Space kExtendedSpace{kExtended, rowIndex(kExtended)};
constexpr Space kIndexedSpace{kIndexed, rowIndex(kIndexed)};
constexpr Space kIndexedBitsSpace{kIndexedBits, rowIndex(kIndexedBits)};

constexpr States filled(States s) {
  return States{s.states, s.taken == 0 ? s.states : s.taken};
}

bool leadsSomewhere(Flow f) {
  return f == Jump || f == JumpIf || f == Call || f == CallIf;
}

void add(Sum& sum, const States& s, Flow flow, bool lastBranch, uint32_t extra) {
  if (!s.known()) {
    sum.complete = false;
    return;
  }
  const uint32_t passing = conditional(flow) ? s.states : s.states + extra;
  sum.notTaken += passing;
  sum.lastTaken += lastBranch ? s.taken + extra : passing;
}

}  // namespace

std::optional<InstructionTiming> timeInstruction(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  // The opcode byte: after a prefix, and in DD CB d op after the displacement too.
  const Space* space = &kPlainSpace;
  size_t at = 0;
  if (bytes[0] == 0xCB) {
    space = &kBitsSpace;
    at = 1;
  } else if (bytes[0] == 0xED) {
    space = &kExtendedSpace;
    at = 1;
  } else if ((bytes[0] == 0xDD || bytes[0] == 0xFD) && bytes.size() > 1 && bytes[1] == 0xCB) {
    space = &kIndexedBitsSpace;
    at = 3;
  } else if (bytes[0] == 0xDD || bytes[0] == 0xFD) {
    space = &kIndexedSpace;
    at = 1;
  }
  if (at >= bytes.size()) return std::nullopt;
  const uint8_t k = space->index[bytes[at]];
  if (k == 0) return std::nullopt;
  const Row& row = space->rows[k - 1];
  if (bytes.size() != row.length) return std::nullopt;
  return InstructionTiming{row.flow, row.length, filled(row.z80), filled(row.hd64180)};
}

std::optional<uint32_t> commentStates(std::string_view comment) {
  for (size_t at = 0; at + 3 < comment.size(); ++at) {
    if (comment[at] != '[' || (comment[at + 1] != 't' && comment[at + 1] != 'T') ||
        comment[at + 2] != '=')
      continue;
    uint32_t n = 0;
    size_t end = at + 3, digits = 0;
    for (; end < comment.size() && comment[end] >= '0' && comment[end] <= '9'; ++end, ++digits)
      n = n * 10 + static_cast<uint32_t>(comment[end] - '0');
    if (digits >= 1 && digits <= 6 && end < comment.size() && comment[end] == ']') return n;
  }
  return std::nullopt;
}

SelectionTiming timeSelection(std::span<const TimedStatement> statements) {
  // The branch taken in `lastTaken` is the last conditional one: find it first.
  size_t lastBranch = statements.size();
  for (size_t i = statements.size(); i-- > 0;) {
    if (!statements[i].instruction) continue;
    const auto t = timeInstruction(statements[i].bytes);
    if (t && conditional(t->flow)) {
      lastBranch = i;
      break;
    }
  }
  SelectionTiming out;
  out.conditionalBranch = lastBranch < statements.size();
  for (size_t i = 0; i < statements.size(); ++i) {
    const TimedStatement& s = statements[i];
    out.bytes += static_cast<uint32_t>(s.bytes.size());
    if (!s.instruction) continue;
    const auto t = timeInstruction(s.bytes);
    if (!t) {
      out.z80.complete = out.hd64180.complete = false;
      continue;
    }
    uint32_t extra = 0;
    if (leadsSomewhere(t->flow)) extra = commentStates(s.comment).value_or(0);
    add(out.z80, t->z80, t->flow, i == lastBranch, extra);
    add(out.hd64180, t->hd64180, t->flow, i == lastBranch, extra);
  }
  return out;
}

}  // namespace asm180::timing
