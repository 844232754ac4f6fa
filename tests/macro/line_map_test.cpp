// The line map as the macro phase fills it: every position of the output traced back to the
// file it was copied from, or to the call that produced it, with the macros on the way.
#include "linemap/line_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "macro/macro.h"
#include "macro/macro_processor.h"
#include "report/report.h"
#include "test_support.h"

namespace asm180::test {
namespace {

struct Query {
  uint32_t line, column;
  std::string at;  // "FILE:LINE:COLUMN", with " [MACRO@FILE:LINE:COLUMN ...]" for produced text
};

struct MappedRun {
  TempDir dir;
  TestHost host;
  linemap::LineMap map{&host.fs};
  Settings settings{DiagnosticsForm::Gnu, ColorMode::Never, false};
  report::Reporter reporter{host.console, settings, map};

  std::string place(const linemap::Place& p) {
    const linemap::LineColumn at = map.lineColumn(p);
    return std::string(map.fileName(p.inclusion)) + ":" + std::to_string(at.line) + ":" +
           std::to_string(at.column);
  }
  std::string where(uint32_t line, uint32_t column) {
    const linemap::Location loc = map.locate(line, column);
    std::string s = place(loc.origin.place);
    if (!loc.produced) return s;
    s += " [";
    for (uint32_t d : map.chainDefinitions(loc.origin.chain))
      s += std::string(map.definitionName(d)) + "@" + place(map.definitionPlace(d)) + " ";
    return s + "]";
  }
};

// Runs the macro phase on PROG.ASM (and further files) and keeps its map.
void run(MappedRun& r, const std::string& source,
         const std::vector<std::pair<std::string, std::string>>& files = {}) {
  ChangeDir cd(r.dir.path());
  writeFile("PROG.ASM", source);
  for (const auto& [name, text] : files) writeFile(name, text);
  std::unique_ptr<host::OutputFile> output = r.host.fs.createOutput("PROG.MAC");
  macro::runMacroPreprocessor(r.host.host, "PROG.ASM", output.get(), r.map, r.reporter);
  output->commit();
  r.map.setOutput("PROG.MAC");
}

void expectPlaces(MappedRun& r, const std::vector<Query>& queries) {
  ChangeDir cd(r.dir.path());
  for (const Query& q : queries)
    EXPECT_EQ(r.where(q.line, q.column), q.at) << q.line << ":" << q.column;
}

TEST(MacroLineMap, CopiedTextMapsExactlyAndProducedTextToTheCall) {
  MappedRun r;
  run(r, "define(`TWO', `nop\n        nop')dnl\n        TWO ; c\nx:      TWO\n");
  // Output: "        nop\n        nop ; c\nx:      nop\n        nop\n".
  expectPlaces(r, {
                      {1, 1, "PROG.ASM:3:1"},
                      {1, 8, "PROG.ASM:3:8"},
                      {1, 9, "PROG.ASM:3:9 [TWO@PROG.ASM:1:1 ]"},
                      {2, 1, "PROG.ASM:3:9 [TWO@PROG.ASM:1:1 ]"},
                      // What follows produced text on its line, to the line end, goes with it.
                      {2, 13, "PROG.ASM:3:9 [TWO@PROG.ASM:1:1 ]"},
                      {2, 16, "PROG.ASM:3:9 [TWO@PROG.ASM:1:1 ]"},
                      {3, 1, "PROG.ASM:4:1"},
                      {3, 9, "PROG.ASM:4:9 [TWO@PROG.ASM:1:1 ]"},
                      {4, 5, "PROG.ASM:4:9 [TWO@PROG.ASM:1:1 ]"},
                  });
}

TEST(MacroLineMap, CallsInsideBodiesAndDefinesInIncludedFilesMakeTheChain) {
  MappedRun r;
  run(r, "include(defs.inc)\n  OUT(5)\n  LOADA(300)\n",
      {{"defs.inc", "; defs\ndefine(`LOADA', `ld a,$1')dnl\ndefine(`OUT', `LOADA($1)')dnl\n"}});
  // Output: "; defs\n\n  ld a,5\n  ld a,300\n".
  expectPlaces(r, {
                      {1, 1, "defs.inc:1:1"},
                      {2, 1, "PROG.ASM:1:18"},
                      {3, 5, "PROG.ASM:2:3 [OUT@defs.inc:3:1 LOADA@defs.inc:2:1 ]"},
                      {4, 8, "PROG.ASM:3:3 [LOADA@defs.inc:2:1 ]"},
                  });
  EXPECT_EQ(r.map.openedFiles(), (std::vector<std::string>{"PROG.ASM", "defs.inc"}));
}

TEST(MacroLineMap, TextAfterAQuoteOrADroppedLineStaysExact) {
  MappedRun r;
  run(r, "define(`A', `1')dnl\ndnl a comment line\n        `ORG' 5\n");
  // Output: "        ORG 5\n": the quotes are gone.
  expectPlaces(r, {
                      {1, 3, "PROG.ASM:3:3"},
                      {1, 9, "PROG.ASM:3:10"},
                      {1, 12, "PROG.ASM:3:14"},
                      {1, 13, "PROG.ASM:3:15"},
                  });
}

TEST(MacroLineMap, ATokenAcrossTheEndOfAChunkKeepsTheTextInOnePiece) {
  MappedRun r;
  // The name begins two bytes before the end of the first 4096-byte chunk.
  run(r, std::string(4094, ' ') + "abcdef\n  ORG 5\n");
  expectPlaces(r, {
                      {1, 4097, "PROG.ASM:1:4097"},
                      {1, 4100, "PROG.ASM:1:4100"},
                      {2, 3, "PROG.ASM:2:3"},
                  });
  EXPECT_EQ(r.map.pieceCount(), 1u);
}

TEST(MacroLineMap, BuiltInResultsStandAtTheirCallWithoutMacros) {
  MappedRun r;
  run(r, "  ifelse(a,a,`ORG 1')\n");
  expectPlaces(r, {{1, 3, "PROG.ASM:1:3 []"}});
}

TEST(MacroLineMap, MessagesStandWhereTheirConstructBegan) {
  struct Case {
    std::string source;
    std::vector<std::pair<std::string, std::string>> files;
    std::string err;
  } cases[] = {
      {"define(`FOO', `$1')dnl\n  FOO(1, 2\n",
       {},
       "PROG.ASM:2:3: error: right parenthesis expected\n"},
      {"ab \x01 cd\n",
       {},
       "PROG.ASM:1:4: error: illegal character found in source--blank substituted\n"},
      {"include(q.inc)\n",
       {{"q.inc", "  `abc\n"}},
       "In file included from PROG.ASM:1:\n"
       "q.inc:1:3: error: no end of string found or too long( > 4096 chars )\n"},
      {"nop\n  include(none.inc)\n",
       {},
       "PROG.ASM:2:3: error: cannot find include file 'none.inc'\n"},
      {"  eval(1)\n", {}, "PROG.ASM:1:3: error: reserved macro name-not implemented\n"},
      {"define(`INC', `include(none.inc)')dnl\n  INC\n",
       {},
       "PROG.ASM:2:3: error: cannot find include file 'none.inc'\n"
       "PROG.ASM:1:1: note: in expansion of macro 'INC'\n"},
  };
  for (const Case& c : cases) {
    MappedRun r;
    run(r, c.source, c.files);
    EXPECT_EQ(r.host.console.err, c.err) << c.source;
    // The classic console line is not written.
    EXPECT_EQ(r.host.console.out.find("column="), std::string::npos) << c.source;
  }
}

TEST(MacroLineMap, TheNoteLinesOfAMessageStandAtTheMessage) {
  MappedRun r;
  run(r, "ab \x01 cd\nORG 5\n");
  // Output: "ab   cd\r\n   ^illegal character...\nORG 5\n".
  expectPlaces(r, {
                      {1, 5, "PROG.ASM:1:5"},
                      {2, 1, "PROG.ASM:1:4 []"},
                      {2, 10, "PROG.ASM:1:4 []"},
                      {3, 2, "PROG.ASM:2:2"},
                  });
}

TEST(MacroLineMap, AnOpenQuoteAtTheEndOfAnIncludedFileTakesAllOfItsTextToItsStart) {
  MappedRun r;
  run(r, "include(q.inc)\nnext\n", {{"q.inc", "  `abc\n"}});
  // The string runs on into PROG.ASM: none of its lines can be told apart.
  expectPlaces(r, {{1, 3, "q.inc:1:3 []"}, {2, 2, "q.inc:1:3 []"}});
}

TEST(MacroLineMap, AMacroThatCallsItselfWithoutEndGivesShortDiagnostics) {
  // Found by the fuzzer: every level of the runaway call was a level of the chain of macros,
  // and every diagnostic then wrote one note for each.
  MappedRun r;
  ChangeDir cd(r.dir.path());
  writeFile("PROG.ASM",
            "macro N,[$0\nma\x8b"
            "cro N");
  macro::MacroLimits limits;
  limits.maxCallsWithoutInput = 10000;
  macro::MacroProcessor mp(r.host.host, limits, &r.map, &r.reporter);
  std::unique_ptr<host::File> output = r.host.fs.create("PROG.MAC");
  EXPECT_THROW(mp.run("PROG.ASM", output.get()), host::FatalError);
  r.host.console.err.clear();
  r.reporter.atInput(2, 300, report::Severity::Error, "x");  // among the "[" of the output
  size_t lines = 0;
  for (char c : r.host.console.err) lines += c == '\n';
  EXPECT_GT(lines, 10u) << r.host.console.err;  // inside the expansion
  EXPECT_LE(lines, 12u) << r.host.console.err;
}

}  // namespace
}  // namespace asm180::test
