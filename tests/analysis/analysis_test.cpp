// The run in memory: the results of the real run, in the places of the user's files, equal to
// what the command line writes about the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "test_support.h"

namespace asm180::analysis::test {
namespace {

using asm180::test::readFile;
using asm180::test::runAsm180;
using asm180::test::TempDir;

// The files of a directory below the source tree, the main source first.
Project fromTree(const std::string& directory, const std::string& main) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(ASM180_SOURCE_DIR) / directory;
  Project project{{main, readFile((root / main).string())}};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_regular_file() && name != main && name.find("build") == std::string::npos &&
        (name.ends_with(".asm") || name.ends_with(".inc")))
      project.emplace_back(name, readFile(entry.path().string()));
  }
  return project;
}

struct CrossCheck {
  const char* what;
  Project project;
  std::vector<std::string> arguments;
};

std::vector<CrossCheck> crossChecks() {
  return {
      {"a small project", kProject, {}},
      {"examples/debugging", fromTree("examples/debugging", "counter.asm"), {}},
      // With the arguments of its Makefile, which name outputs the run in memory leaves alone.
      {"examples/blink",
       fromTree("examples/blink", "blink.asm"),
       {"--quiet", "--include-dir=include", "--define=CPU_KHZ=6144", "--output=build/blink.hex",
        "--depfile=build/blink.d", "--dep-phony", "+Pbuild:", "+Tbuild:"}},
  };
}

// The executable on the same files on disk, with the diagnostics in the gnu form, the
// cross-reference and the debugging file.
struct CommandLineRun {
  asm180::test::RunResult run;
  std::string xref;
  std::string sld;
};

CommandLineRun runCommandLine(const CrossCheck& c) {
  TempDir dir;
  writeInto(dir, c.project);
  std::filesystem::create_directories(dir.file("build"));
  std::vector<std::string> args = c.arguments;
  args.insert(args.end(), {"--diagnostics=gnu", "--quiet", "--xref=out.xrf", "--sld=out.sld",
                           c.project.front().first});
  CommandLineRun result{runAsm180(dir.path(), args), "", ""};
  result.xref = readFile(dir.file("out.xrf"));
  result.sld = readFile(dir.file("out.sld"));
  return result;
}

TEST(AnalysisOfAProject, FindsWhatTheCommandLineWritesOfTheSameFiles) {
  ASM180_POSIX_HOST_ONLY(
      "the run in memory here is the native one, which joins the include directories with the "
      "native separator and the Windows executable with its own");
  for (const CrossCheck& c : crossChecks()) {
    SCOPED_TRACE(c.what);
    const Analysis a = analyzeInMemory(c.project, c.arguments);
    const CommandLineRun cli = runCommandLine(c);
    EXPECT_EQ(gnuText(a), cli.run.err);
    EXPECT_EQ(a.status, cli.run.status);
    EXPECT_EQ(xrefText(a), cli.xref);
    EXPECT_EQ(traceRecords(a), traceRecordsOf(cli.sld));
    EXPECT_FALSE(a.statements.empty());
  }
}

TEST(AnalysisOfAProject, PlacesDiagnosticsWithTheirIncludesAndExpansions) {
  const Analysis a = analyzeInMemory(kProject);
  ASSERT_EQ(a.diagnostics.size(), 3u);
  const Diagnostic& included = a.diagnostics[0];
  EXPECT_EQ(lineText(a, included.place) + ":" + std::to_string(included.place.column),
            "ports.inc:2:11");
  std::vector<std::string> chain;
  for (const Place& p : a.includedFrom(included.place)) chain.push_back(lineText(a, p));
  EXPECT_EQ(chain, (std::vector<std::string>{"defs.inc:2", "main.asm:2"}));
  ASSERT_EQ(included.notes.size(), 1u);
  EXPECT_EQ(included.notes[0].text, "did you mean '.ORG'?");

  // The expansion stands at the outermost call, its notes at the defines, outermost first.
  const Diagnostic& expanded = a.diagnostics[1];
  EXPECT_EQ(lineText(a, expanded.place) + ":" + std::to_string(expanded.place.column),
            "main.asm:9:9");
  ASSERT_EQ(expanded.notes.size(), 2u);
  EXPECT_EQ(expanded.notes[0].text, "in expansion of macro 'OUTER'");
  EXPECT_EQ(lineText(a, expanded.notes[0].place), "main.asm:4");
  EXPECT_EQ(expanded.notes[1].text, "in expansion of macro 'INNER'");
  EXPECT_EQ(lineText(a, expanded.notes[1].place), "main.asm:3");

  // Pass 2 finds LATER too large for a byte: at the column pass 1 gives a known value's range
  // error, after the operand.
  EXPECT_EQ(lineText(a, a.diagnostics[2].place), "main.asm:12");
  EXPECT_EQ(a.diagnostics[2].place.column, 24u);
  EXPECT_EQ(a.errorCount, 3u);
  EXPECT_EQ(a.status, 1);
}

TEST(AnalysisOfAProject, KnowsEachDefinitionAndUseOfASymbol) {
  const Analysis a = analyzeInMemory(kProject);
  auto symbol = [&](const std::string& name) -> const Symbol& {
    for (const Symbol& s : a.symbols)
      if (s.name == name) return s;
    static const Symbol none;
    ADD_FAILURE() << "no symbol " << name;
    return none;
  };
  auto at = [&](const Place& p) {
    return lineText(a, p) + ":" + std::to_string(p.column) + "-" + std::to_string(p.endColumn) +
           (p.produced ? " produced" : "");
  };
  // COUNT is set to 2 on line 8 and to 2 + 5 on line 10; OUTER(COUNT) uses it in text the
  // macros produce, which stands at the call.
  const Symbol& count = symbol("COUNT");
  EXPECT_EQ(count.kind, SymbolKind::Set);
  EXPECT_EQ(count.value, 7);
  ASSERT_EQ(count.definitions.size(), 2u);
  EXPECT_EQ(at(count.definitions[0].place), "main.asm:8:17-22");
  EXPECT_EQ(count.definitions[0].value, 2);
  EXPECT_EQ(at(count.definitions[1].place), "main.asm:10:17-22");
  EXPECT_EQ(count.definitions[1].value, 7);
  std::vector<std::string> uses;
  for (const Place& p : count.uses) uses.push_back(at(p));
  EXPECT_EQ(uses, (std::vector<std::string>{"main.asm:9:9-0 produced", "main.asm:10:23-28",
                                            "main.asm:11:19-24"}));

  const Symbol& start = symbol("START");
  EXPECT_EQ(start.kind, SymbolKind::Label);
  EXPECT_EQ(start.value, 0x100);
  EXPECT_EQ(at(start.definitions.at(0).place), "main.asm:7:1-6");
  EXPECT_EQ(symbol("LATER").kind, SymbolKind::Equate);
  EXPECT_EQ(symbol("LATER").value, 400);
  // 100H + LD HL,nn (3) + two LD A,n (4) + LD B,n and LD C,n (4) + JP nn (3).
  EXPECT_EQ(symbol("TABLE").value, 0x10E);
  EXPECT_TRUE(symbol("PORT").uses.empty());
}

TEST(AnalysisOfAProject, KnowsTheBytesOfEachStatementAtItsLine) {
  const Analysis a = analyzeInMemory(kProject);
  std::vector<std::string> lines;
  for (const Statement& s : a.statements) {
    char text[16];
    std::snprintf(text, sizeof text, " %04X", s.address);
    std::string line = lineText(a, s.place) + text;
    for (uint8_t b : a.statementBytes(s)) {
      std::snprintf(text, sizeof text, " %02X", b);
      line += text;
    }
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ports.inc:2 0000 00 00 00",  // an undefined opcode takes three bytes
                       "main.asm:7 0100 21 0E 01",
                       "main.asm:9 0103 3E 02",  // both lines of the expansion at the call
                       "main.asm:9 0105 3E 2C",
                       "main.asm:11 0107 06 07",
                       "main.asm:12 0109 0E 90",
                       "main.asm:13 010B C3 00 01",
                       // The data statement's two listing lines are one statement.
                       "main.asm:14 010E 01 02 03 04 05 06 07 08 09 0A",
                   }));
}

TEST(AnalysisOfAProject, KeepsTheTimingMarkOfEachStatementAsTheAssemblerReadIt) {
  const Analysis a = analyzeInMemory({{"marks.asm",
                                       "define(`SHOW', `CALL    PRINT   ; [t=40] in the body')dnl\n"
                                       "START:  CALL    PRINT   ; [T=7] written here\n"
                                       "        SHOW\n"
                                       "        CALL    PRINT   ; no mark WPMEM\n"
                                       "        LD      A,';'   ; [t=3]\n"
                                       "        .DB     1       ; [t=9]\n"
                                       "PRINT:  RET\n"}});
  std::vector<std::string> comments;
  for (const Statement& s : a.statements)
    comments.push_back(lineText(a, s.place) + " " + std::string(a.statementComment(s)));
  EXPECT_EQ(comments, (std::vector<std::string>{
                          "marks.asm:2 ; [T=7] written here",
                          "marks.asm:3 ; [t=40] in the body",  // the macro's text, at its call
                          "marks.asm:4 ",
                          "marks.asm:5 ; [t=3]",  // the ';' of the string begins no comment
                          "marks.asm:6 ; [t=9]",
                          "marks.asm:7 ",
                      }));
}

TEST(AnalysisOfAProject, KnowsTheMacrosTheirCallsAndTheIncludes) {
  const Analysis a = analyzeInMemory(kProject);
  ASSERT_EQ(a.macros.size(), 2u);
  EXPECT_EQ(a.macros[0].name, "INNER");
  EXPECT_EQ(a.macros[0].body, "LD      A,$1");
  EXPECT_EQ(lineText(a, a.macros[0].place), "main.asm:3");
  EXPECT_EQ(a.macros[1].name, "OUTER");
  EXPECT_EQ(a.macros[1].body, "INNER($1)\n        INNER(300)");
  // The call that stands in the file; the calls of INNER are in OUTER's body.
  ASSERT_EQ(a.macroCalls.size(), 1u);
  EXPECT_EQ(a.macroCalls[0].macro, 1u);
  EXPECT_EQ(lineText(a, a.macroCalls[0].place), "main.asm:9");
  EXPECT_EQ(a.macroCalls[0].place.column, 9u);
  EXPECT_EQ(a.macroCalls[0].place.endColumn, 14u);
  // Every call the macro phase made: INNER's two in OUTER's text as well.
  EXPECT_EQ(a.macros[0].calls, 2u);
  EXPECT_EQ(a.macros[1].calls, 1u);

  std::vector<std::string> inclusions;
  for (const Inclusion& i : a.inclusions)
    inclusions.push_back(a.files[i.file] + " from " + lineText(a, i.from) +
                         (i.found ? "" : " (not found)"));
  EXPECT_EQ(inclusions, (std::vector<std::string>{"main.asm from -", "defs.inc from main.asm:2",
                                                  "ports.inc from defs.inc:2",
                                                  "optional.inc from defs.inc:3 (not found)"}));
  EXPECT_EQ(a.filesRead, (std::vector<std::string>{"main.asm", "defs.inc", "ports.inc"}));
}

}  // namespace
}  // namespace asm180::analysis::test
