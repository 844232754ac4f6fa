// The run in memory as a caller sees it: the arguments of a command line apply, it reads an
// editor's texts before the disk, it writes and prints nothing, and it ends every run with a
// result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "host/host.h"
#include "test_support.h"

namespace asm180::analysis::test {
namespace {

using asm180::test::ChangeDir;
using asm180::test::listDir;
using asm180::test::readFile;
using asm180::test::TempDir;

TEST(AnalysisRun, RefusesWhatTheCommandLineWouldNotRun) {
  struct Case {
    std::string source;
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {"prog.asm", {"--nope"}, "--nope: unknown option"},
      {"prog.asm", {"+Q"}, "invalid switch option"},
      {"prog.asm", {"other.asm"}, "source file already specified"},
      {"missing.asm", {}, "cannot find file: missing.asm"},
      {"prog.asm", {"--define=X", "-M1"}, "--define: does nothing with the macro phase off (-M)"},
      {"prog.asm", {"--include-dir=lib"}, "--include-dir: 'lib': no such directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    OverlayFileSystem files;
    files.setText("prog.asm", "        NOP\n");
    const Analysis a = analyze(files, AnalysisRequest{c.source, c.arguments});
    EXPECT_EQ(a.status, 2);
    ASSERT_EQ(a.diagnostics.size(), 1u);
    EXPECT_EQ(a.diagnostics[0].text, c.reason);
    EXPECT_EQ(a.diagnostics[0].place.file, kNoFile);
    EXPECT_TRUE(a.statements.empty());
  }
}

TEST(AnalysisRun, TakesTheSwitchesAndOptionsThatApply) {
  auto bytes = [](const Analysis& a) {
    std::string out;
    for (uint8_t b : a.bytes) out += std::to_string(b) + " ";
    return out;
  };
  {
    // No macro phase: the source is the input, and define is no built-in.
    const Analysis a = analyzeInMemory({{"prog.asm", "        LD A,5\n"}}, {"-M1"});
    EXPECT_EQ(bytes(a), "62 5 ");
    EXPECT_TRUE(a.macros.empty());
    EXPECT_EQ(a.inclusions.size(), 1u);
  }
  {
    // At machine level 0 every instruction draws a warning.
    const Analysis a = analyzeInMemory({{"prog.asm", "        NOP\n        NOP\n"}}, {"+M0"});
    EXPECT_EQ(a.diagnostics.size(), 2u);
    EXPECT_EQ(a.status, 1);
  }
  {
    const Analysis a =
        analyzeInMemory({{"prog.asm", "        LD A,VALUE\n"}}, {"--define=VALUE=42"});
    EXPECT_EQ(bytes(a), "62 42 ");
    ASSERT_EQ(a.macros.size(), 1u);
    EXPECT_EQ(a.macros[0].place.file, kCommandLine);
    EXPECT_EQ(a.macros[0].body, "42");
  }
  {
    // A directory that holds texts exists.
    const Analysis a =
        analyzeInMemory({{"prog.asm", "include(defs.inc)\n"}, {"lib/defs.inc", "        NOP\n"}},
                        {"--include-dir=lib"});
    EXPECT_EQ(a.status, 0);
    // The directory is joined to the name as the host writes names.
    const std::string found = std::string("lib") + host::nameSyntax().separator + "defs.inc";
    EXPECT_EQ(a.filesRead, (std::vector<std::string>{"prog.asm", found}));
  }
  {
    const Analysis a = analyzeInMemory({{"prog.asm", "macroexit\n        NOP\n"}});
    EXPECT_EQ(a.status, 1);
    EXPECT_TRUE(a.statements.empty());
  }
  {
    // The source is found without regard to case, as on the command line.
    OverlayFileSystem files;
    files.setText("PROG.ASM", "        NOP\n");
    const Analysis a = analyze(files, AnalysisRequest{"prog.asm", {}});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.filesRead, (std::vector<std::string>{"PROG.ASM"}));
  }
}

TEST(AnalysisRun, ReadsAnEditorsTextsBeforeTheFilesOnDisk) {
  TempDir dir;
  writeInto(dir, {{"prog.asm", "        ORG 0\ninclude(part.inc)\n"},
                  {"part.inc", "        LD A,300\n"}});
  ChangeDir in(dir.path());
  OverlayFileSystem files(&host::systemFileSystem());
  files.setText("prog.asm", "        .ORG 0\ninclude(part.inc)\n        NOP\n");
  const Analysis a = analyze(files, AnalysisRequest{"prog.asm", {}});
  // Only the included file on disk has a fault, after the number it is about; the source's
  // fault is mended in the editor.
  EXPECT_EQ(gnuText(a),
            "In file included from prog.asm:2:\n"
            "part.inc:1:17: error: expression must be in range -128 to 255\n");
  EXPECT_EQ(a.statements.size(), 2u);
  EXPECT_EQ(readFile(dir.file("prog.asm")), "        ORG 0\ninclude(part.inc)\n");
}

// A source whose records and stored expressions outgrow their blocks, so that a run on disk
// would make its temporary files: every line refers forward.
std::string largeSource() {
  std::string text;
  for (int k = 0; k < 4000; ++k) text += "        LD HL,LAST+" + std::to_string(k) + "\n";
  return text + "LAST:   .DB 1\n";
}

TEST(AnalysisRun, WritesNoFileAndPrintsNothing) {
  const std::vector<std::vector<std::string>> argumentSets = {
      {"+D", "--bin", "--sld", "--xref", "--depfile=prog.d", "--output=prog.hex"},
      {"-A"},  // the macro output that the command line would keep as prog.mac
      {"-O", "+D"},
      {"-M1", "-L"},
  };
  TempDir dir;
  writeInto(dir, {{"prog.asm", largeSource()}});
  ChangeDir in(dir.path());
  for (const std::vector<std::string>& arguments : argumentSets) {
    SCOPED_TRACE(arguments.front());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Analysis onDisk =
        analyze(host::systemFileSystem(), AnalysisRequest{"prog.asm", arguments});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"prog.asm"});
    EXPECT_EQ(onDisk.status, 0);
    if (arguments.front() != "-A") {
      EXPECT_EQ(onDisk.statements.size(), 4001u);
    }
  }
}

TEST(AnalysisRun, EndsAFatalErrorWithItsReason) {
  const Analysis a = analyzeInMemory(
      {{"prog.asm", "        LD A,300\ninclude(self.inc)\n"}, {"self.inc", "include(self.inc)\n"}});
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(a.fatal, "self.inc: include files nested more than 1000 deep");
}

}  // namespace
}  // namespace asm180::analysis::test
