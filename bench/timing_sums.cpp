// The timing of every statement of a 20,000-line program, as inlay hints ask for it, and the
// sums of a selection of all of it; the editor's budgets are 20 ms for the first and 5 ms for
// the second, of which these take their share.
//
//   cmake --build build --target timing_sums && build/bench/timing_sums [lines]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/memory_files.h"
#include "timing/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines of every kind the table has: prefixes, branches, block instructions, data.
const char* const kLines[] = {
    "LOOP%d:  LD      A,(IX+5)", "        ADD     A,(HL)",   "        LD      (DE),A",
    "        INC     HL",        "        BIT     3,(IY-2)", "        RES     7,(HL)",
    "        LD      BC,1234H",  "        JR      NZ,LOOP%d", "        DJNZ    LOOP%d",
    "        CALL    Z,LOOP%d    ; [t=40]", "        LDIR",   "        MLT     DE",
    "        OUT0    (3FH),A",   "        RET     C",        "        .DB     1,2,3",
    "        PUSH    IX",
};

double milliseconds(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int kinds = static_cast<int>(sizeof kLines / sizeof kLines[0]);
  std::string source;
  for (int i = 0; i < lines; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, kLines[i % kinds], i / kinds);
    source += line;
    source += '\n';
  }
  using namespace asm180;
  analysis::OverlayFileSystem files;
  files.setText("bench.asm", source);
  const analysis::Analysis a = analysis::analyze(files, {"bench.asm", {}});
  std::vector<timing::TimedStatement> statements;
  for (const analysis::Statement& s : a.statements)
    statements.push_back({a.statementBytes(s), s.place.column != 0, ""});

  double each = 1e30, all = 1e30;
  uint64_t check = 0;
  for (int round = 0; round < 20; ++round) {
    auto start = Clock::now();
    for (const timing::TimedStatement& s : statements) {
      if (!s.instruction) continue;
      if (auto t = timing::timeInstruction(s.bytes)) check += t->z80.states + t->hd64180.taken;
    }
    each = std::min(each, milliseconds(start));
    start = Clock::now();
    check += timing::timeSelection(statements).z80.notTaken;
    all = std::min(all, milliseconds(start));
  }
  std::printf("%zu statements of %d lines (%u errors)\n", statements.size(), lines, a.errorCount);
  std::printf("each statement timed:    %8.3f ms\n", each);
  std::printf("all of them as one sum:  %8.3f ms\n", all);
  return check == 0 ? 1 : 0;
}
