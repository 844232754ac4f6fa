// The sums of a run of statements, as an editor asks for them over a selection: every
// conditional branch not taken, and the last one taken; the bytes; the `[t=N]` comments.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/memory_files.h"
#include "timing/timing.h"

namespace asm180::timing {
void PrintTo(const Sum& s, std::ostream* os) {
  *os << "{" << s.notTaken << ", " << s.lastTaken << (s.complete ? ", complete}" : ", incomplete}");
}
}  // namespace asm180::timing

namespace {

using asm180::timing::commentStates;
using asm180::timing::SelectionTiming;
using asm180::timing::Sum;
using asm180::timing::TimedStatement;
using asm180::timing::timeSelection;

TEST(TimingComment, GivesTheStatesOfATMark) {
  struct Case {
    std::string_view comment;
    std::optional<uint32_t> states;
  };
  const Case cases[] = {
      {"; [t=40]", 40},
      {"[t=7]", 7},
      {"; print it [T=123] and return", 123},
      {"; [t=999999]", 999999},
      {"; [t=0]", 0},
      {"; [t=x] [t=12]", 12},  // the first mark that reads as one
      {"; [t=5] [t=6]", 5},
      {"", std::nullopt},
      {"; t=40", std::nullopt},
      {"; [t=]", std::nullopt},
      {"; [t=40", std::nullopt},
      {"; [t= 40]", std::nullopt},
      {"; [t=1000000]", std::nullopt},  // seven digits
      {"; [z80=40]", std::nullopt},
      {"; [t=-4]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comment));
    EXPECT_EQ(commentStates(c.comment), c.states);
  }
}

// A routine that copies bytes until a zero, pausing in a macro's DJNZ loop after each, then
// calls a routine that the comment says takes 40 states.
const char* const kSource =
    "define(`PAUSE', `        LD      B,$1\n"                // 1
    "$2:     DJNZ    $2')dnl\n"                              // 2
    "        .ORG    100H\n"                                 // 3
    "COPY:   LD      HL,SRC\n"                               // 4   10  9  3 bytes
    "        LD      DE,DST\n"                               // 5   10  9  3
    "        LD      C,4\n"                                  // 6    7  6  2
    "NEXT:   LD      A,(HL)\n"                               // 7    7  6  1
    "        OR      A\n"                                    // 8    4  4  1
    "        RET     Z\n"                                    // 9   5/11 5/10  1
    "        LD      (DE),A\n"                               // 10   7  7  1
    "        INC     HL\n"                                   // 11   6  4  1
    "        INC     DE\n"                                   // 12   6  4  1
    "        PAUSE(3, WAIT)\n"                               // 13   7  6  2, 8/13 7/9  2
    "        DEC     C\n"                                    // 14   4  4  1
    "        JR      NZ,NEXT\n"                              // 15  7/12 6/8  2
    "        CALL    DONE            ; [t=40] the output\n"  // 16  17 16  3
    "        RET\n"                                          // 17  10  9  1
    "DONE:   RET\n"                                          // 18
    "SRC:    .DB     1,2,3,0\n"                              // 19  data, 4 bytes
    "DST:    .DB     0,0,0,0\n";                             // 20

struct Program {
  asm180::analysis::Analysis analysis;
  std::vector<std::string> lines;
};

Program assembled() {
  asm180::analysis::OverlayFileSystem files;
  files.setText("copy.asm", kSource);
  Program p{asm180::analysis::analyze(files, {"copy.asm", {}}), {}};
  std::string_view text = kSource;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    p.lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return p;
}

// The statements of the source lines first..last, as an editor holds them: a statement
// without an instruction column is data, and its line's comment is the text after ';'.
SelectionTiming selection(const Program& p, uint32_t first, uint32_t last) {
  std::vector<TimedStatement> statements;
  for (const asm180::analysis::Statement& s : p.analysis.statements) {
    if (s.place.line < first || s.place.line > last) continue;
    const std::string& line = p.lines[s.place.line - 1];
    const size_t semicolon = line.find(';');
    statements.push_back(TimedStatement{p.analysis.statementBytes(s), s.place.column != 0,
                                        semicolon == std::string::npos
                                            ? std::string_view()
                                            : std::string_view(line).substr(semicolon)});
  }
  return timeSelection(statements);
}

TEST(TimingSums, OfARoutineWithALoopAConditionalReturnAndAMacro) {
  const Program p = assembled();
  ASSERT_EQ(p.analysis.status, 0) << (p.analysis.diagnostics.empty()
                                          ? p.analysis.fatal
                                          : p.analysis.diagnostics[0].text);
  struct Case {
    const char* what;
    uint32_t first, last;
    uint32_t bytes;
    bool conditionalBranch;
    Sum z80, hd64180;
  };
  const Case cases[] = {
      // 10+10+7 +7+4+5+7+6+6 +7+8 +4+7 +(17+40)+10; the last branch, JR NZ, taken: 12 for 7.
      // 9+9+6 +6+4+5+7+4+4 +6+7 +4+6 +(16+40)+9; JR NZ taken: 8 for 6.
      {"the routine", 4, 17, 25, true, {155, 160, true}, {142, 144, true}},
      // The loop once round, and once more with JR NZ going back.
      {"the loop", 7, 15, 13, true, {61, 66, true}, {53, 55, true}},
      // Up to the conditional return, which is taken last.
      {"to the return", 4, 9, 11, true, {43, 49, true}, {39, 44, true}},
      // The macro's two statements, at the line of its call: LD B,3 and the DJNZ.
      {"the macro", 13, 13, 4, true, {15, 20, true}, {13, 15, true}},
      // The call alone: unconditional, its comment in both sums.
      {"the call", 16, 16, 3, false, {57, 57, true}, {56, 56, true}},
      // Data takes bytes and no time.
      {"the last return and the data", 18, 20, 9, false, {10, 10, true}, {9, 9, true}},
      {"nothing", 3, 3, 0, false, {0, 0, true}, {0, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SelectionTiming t = selection(p, c.first, c.last);
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(t.conditionalBranch, c.conditionalBranch);
    EXPECT_EQ(t.z80, c.z80);
    EXPECT_EQ(t.hd64180, c.hd64180);
  }
}

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list) {
  return list;
}

TEST(TimingSums, CountAMarkWhereItsBranchIsTakenAndNoteWhatCannotBeTimed) {
  const auto call = bytes({0xCD, 0x00, 0x10});   // CALL nn      17 16
  const auto callZ = bytes({0xCC, 0x00, 0x10});  // CALL Z,nn    10/17 6/16
  const auto jrNz = bytes({0x20, 0xFE});         // JR NZ,e      7/12 6/8
  const auto load = bytes({0x3E, 0x01});         // LD A,n       7 6
  const auto mlt = bytes({0xED, 0x4C});          // MLT BC       - 17
  const auto sll = bytes({0xCB, 0x37});          // SLL A        8 -
  const auto ldir = bytes({0xED, 0xB0});         // LDIR         16/21 12/14
  const auto wrong = bytes({0x00, 0x05});        // INC 5, which its warning leaves as 00 05
  struct Case {
    const char* what;
    std::vector<TimedStatement> statements;
    Sum z80, hd64180;
  };
  const std::vector<Case> cases = {
      {"a mark on an unconditional call counts in both sums",
       {{call, true, "; [t=100]"}},
       {117, 117, true},
       {116, 116, true}},
      {"a mark on a conditional call only where it is taken",
       {{callZ, true, "; [t=100]"}},
       {10, 117, true},
       {6, 116, true}},
      {"a mark on a conditional call that is not the last branch never counts",
       {{callZ, true, "; [t=100]"}, {jrNz, true, ""}},
       {17, 22, true},
       {12, 14, true}},
      {"a mark on an instruction that branches nowhere is no mark",
       {{load, true, "; [t=100]"}},
       {7, 7, true},
       {6, 6, true}},
      {"a block instruction counts its last pass and is no branch",
       {{ldir, true, ""}, {load, true, ""}},
       {23, 23, true},
       {18, 18, true}},
      {"an HD64180 instruction leaves the Z80's sums incomplete",
       {{load, true, ""}, {mlt, true, ""}},
       {7, 7, false},
       {23, 23, true}},
      {"an undocumented one the HD64180's",
       {{sll, true, ""}, {load, true, ""}},
       {15, 15, true},
       {6, 6, false}},
      {"bytes of an instruction that are none leave both incomplete",
       {{wrong, true, ""}, {load, true, ""}},
       {7, 7, false},
       {6, 6, false}},
      {"the same bytes as data take no time",
       {{wrong, false, ""}, {load, true, ""}},
       {7, 7, true},
       {6, 6, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SelectionTiming t = timeSelection(c.statements);
    EXPECT_EQ(t.z80, c.z80);
    EXPECT_EQ(t.hd64180, c.hd64180);
  }
}

}  // namespace
