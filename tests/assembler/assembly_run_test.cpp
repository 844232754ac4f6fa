// The assembler run in-process: pass structure, statement dispatch, summary, temporary files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "assemble.h"
#include "outputs/file_outputs.h"
#include "test_support.h"

namespace asm180::test {

void PrintTo(const Diagnostic& d, std::ostream* os) {
  *os << "{line " << d.line << ", message " << int{d.message} << ", column " << int{d.column}
      << (d.pass2 ? ", pass 2}" : "}");
}

namespace {

// Ten lines: undefined opcodes, labels (several on one line), an empty line, comments, .END.
const char* const kTenLines =
    "; ten lines, with undefined opcodes\n"
    "        FOO\n"
    "START:\n"
    "LOOP:   BAR 1,2\n"
    "\n"
    "A1: A2: A3:\n"
    "        ; comment\n"
    "        BAZ\n"
    "X       FOO\n"
    "        .END START\n";

TEST(AssemblyRun, TenLinesGiveTheConsoleOutputAndSummary) {
  Assembly a = assemble(kTenLines);
  EXPECT_EQ(a.console,
            "start assembly\n"
            " ***** undefined opcode in line      2,column= 11\n"
            " ***** undefined opcode in line      4,column= 11\n"
            " ***** undefined opcode in line      8,column= 11\n"
            " ***** undefined opcode in line      9,column=  1\n"
            "second pass\n"
            "000010 lines assembled\n"
            "     4 Errors detected\n");
  EXPECT_EQ(a.errorCount, 4u);
  EXPECT_EQ(a.bytes, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(a.endAddress, 3) << "START follows the first three bytes";
}

TEST(AssemblyRun, LinesAssembledCountsStatementsOfPass1) {
  struct Case {
    const char* source;
    const char* summary;
  };
  const Case cases[] = {
      {"", "000000 lines assembled\n     0 Errors detected\n"},
      {"\n", "000001 lines assembled\n     0 Errors detected\n"},
      {"\n\n\n", "000003 lines assembled\n     0 Errors detected\n"},
      {"X:", "000001 lines assembled\n     0 Errors detected\n"},  // no final line end
      {"\r\n\r\n", "000002 lines assembled\n     0 Errors detected\n"},
      {" .END\n FOO\n BAR\n", "000001 lines assembled\n     0 Errors detected\n"},
      {"\n .END\n FOO\n", "000002 lines assembled\n     0 Errors detected\n"},
      {" LD A,'\n NOP\n NOP\n", "000003 lines assembled\n     1 Errors detected\n"},
  };
  for (const Case& c : cases) {
    Assembly a = assemble(c.source);
    std::string tail = a.console.substr(a.console.find("second pass\n") + 12);
    EXPECT_EQ(tail, c.summary) << c.source;
  }
}

TEST(AssemblyRun, SourceWithoutEndHasEndAddressZero) {
  Assembly a = assemble("L: FOO\n");
  EXPECT_EQ(a.endAddress, 0);
  EXPECT_EQ(a.object, ":03000000000000FD\r\n:00000001FF\r\n");
}

TEST(AssemblyRun, HelperReadsBothObjectFormats) {
  for (const char* switches : {"", "+AM"}) {
    Assembly a = assemble(" FOO\nEN: .END EN\n", switches);
    EXPECT_EQ(a.placed, (std::vector<std::pair<uint16_t, uint8_t>>{{0, 0}, {1, 0}, {2, 0}}))
        << a.object;
    EXPECT_EQ(a.endAddress, 3);
    EXPECT_EQ(a.object[0], *switches == 0 ? ':' : 'S');
  }
}

TEST(AssemblyRun, LineEndsKeepBothPassesInStep) {
  // LF alone, empty lines, CR LF and a form feed: each line is one statement, and pass 2
  // reports the warning found there against the same line number.
  Assembly a = assemble("\n\n FOO\r\n\n\f BAR\n\n JP NOWHERE\n");
  std::vector<Diagnostic> expected = {
      {3, 20, 4, false},
      {5, 20, 4, false},
      {7, 40, 5, true},
  };
  EXPECT_EQ(a.diagnostics, expected);
  EXPECT_EQ(a.errorCount, 3u);
  EXPECT_NE(a.console.find("undefined symbol on second pass on line:000007 column:5\n"),
            std::string::npos)
      << a.console;
}

TEST(AssemblyRun, OperatorWordsInTheOperationField) {
  // AND, OR and XOR are the mnemonics; MOD, SHL, SHR and NOT name nothing; a sign is no word.
  Assembly a = assemble(" AND A\n OR B\n XOR C\n MOD A\n NOT 1\n SHL\n & A\n");
  EXPECT_EQ(hexBytes(a.bytes), "A7 B0 A9 00 00 00 00 00 00 00 00 00 00 00 00");
  std::vector<Diagnostic> expected = {
      {4, 20, 4, false}, {5, 20, 4, false}, {6, 20, 4, false}, {7, 20, 2, false}};
  EXPECT_EQ(a.diagnostics, expected);
}

TEST(AssemblyRun, MachineLevelZeroWarnsAfterEveryOperation) {
  Assembly a = assemble(" FOO\n NOP\n\nLAB:\n", "-M0");
  std::vector<Diagnostic> expected = {
      {1, 20, 4, false},
      {1, 45, 0, false},
      {2, 45, 0, false},
  };
  EXPECT_EQ(a.diagnostics, expected);
  EXPECT_EQ(hexBytes(a.bytes), "00 00 00 00");
}

TEST(AssemblyRun, BadInputNeverStopsTheRun) {
  const std::string cases[] = {
      std::string("\0\0 NOP\n", 7),
      "\x80\xFF\xC3\xA9 NOP\n\x7F\n",
      " NOP " + std::string(5000, 'x') + "\n NOP\n",
      std::string(20000, '(') + "\n",
      " .DB \"unterminated",
      " .DB 'x",
      "\x1A NOP\n",
      " NOP",
      "\r",
      std::string(70000, '\n'),
  };
  for (const std::string& source : cases) {
    Assembly a = assemble(source);
    EXPECT_NE(a.console.find(" lines assembled\n"), std::string::npos) << source.substr(0, 40);
  }
}

TEST(AssemblyRun, WarningOfALinesFirstTokenStaysWithThatLine) {
  Assembly a = assemble("\x01NOP\n NOP\n\x01NOP\n");
  const std::vector<Diagnostic> expected = {{1, 30, 1, false}, {3, 30, 1, false}};
  EXPECT_EQ(a.diagnostics, expected);
  EXPECT_EQ(hexBytes(a.bytes), "00 00 00");
}

TEST(AssemblyRun, ExpressionTooLongForABlockStaysInStep) {
  std::string huge = " JP 1";
  for (int i = 0; i < 600; ++i) huge += "+1";
  Assembly a = assemble(" JP LATER\n" + huge + "\n JP LATER\nLATER: NOP\n");
  EXPECT_EQ(hexBytes(a.bytes), "C3 09 00 C3 00 00 C3 09 00 00");
  EXPECT_EQ(a.diagnostics, (std::vector<Diagnostic>{{2, 21, 0, false}}));
}

// Counts the temporary files that the run creates, and can refuse to create one name.
class CountingFileSystem : public FaultyFileSystem {
 public:
  std::vector<std::string> temporaries;
  std::unique_ptr<host::File> createTemporary(const std::string& prefix) override {
    temporaries.push_back(prefix);
    return FaultyFileSystem::createTemporary(prefix);
  }
};

struct DirectRun {
  TempDir dir;
  ChangeDir cd{dir.path()};
  CaptureConsole console;
  CountingFileSystem fs;
  FixedClock clock;
  host::Host host{console, fs, clock};
  settings::Options options;
  settings::FileNames names;

  explicit DirectRun(const std::string& source, const std::string& input = "PROG.ASM") {
    writeFile(input, source);
    names.sourceName = "PROG.ASM";
    names.baseName = "PROG";
    names.assemblerInputName = input;
    options.commandLinePhase = false;
  }
  AssemblerPhaseResult run(bool macroPhaseRan = false) {
    linemap::LineMap map(&host.fs);
    const Settings classic;
    report::Reporter reporter(host.console, classic, map);
    const OutputList outputs = fileOutputs(host.fs, classic, map, names.sourceName);
    return runAssembler(host, options, names, " File: PROG.ASM", macroPhaseRan, reporter,
                        outputs.list());
  }
  std::vector<std::string> temporaryFiles() {
    std::vector<std::string> found;
    for (const std::string& name : listDir("."))
      if (name.find(".tmp") != std::string::npos) found.push_back(name);
    return found;
  }
};

// 3000 jumps to a label defined after them: 9000 bytes of records and 6000 stored elements,
// so both temporary files spill, and expression 512 is being parsed at the block boundary.
std::string forwardJumps(int count) {
  std::string source;
  for (int i = 0; i < count; ++i) source += " JP LATER\n";
  return source + "LATER: NOP\n";
}

TEST(AssemblyRunFiles, BothTemporaryFilesSpillAndAreRemoved) {
  const int count = 3000;
  DirectRun r(forwardJumps(count));
  EXPECT_EQ(r.run().diagnostics, 0u);
  EXPECT_EQ(r.fs.temporaries, (std::vector<std::string>{"z1z1z1z1", "z0z0z0z0"}));
  EXPECT_TRUE(r.temporaryFiles().empty());
  std::string object = readFile("PROG.OBJ");
  // LATER is 3 * 3000 = 9000 = 2328H; every jump reads its target back intact.
  std::string jumps;
  for (int i = 0; i < 16 / 3 * 3; i += 3) jumps += "C32823";
  EXPECT_EQ(object.substr(9, 30), jumps);
  size_t records = 0;
  for (char c : object) records += c == ':';
  EXPECT_EQ(records, (3u * count + 1 + 15) / 16 + 1);
}

TEST(AssemblyRunFiles, SmallProgramCreatesNoTemporaryFile) {
  DirectRun r(forwardJumps(10));
  r.run();
  EXPECT_TRUE(r.fs.temporaries.empty());
  EXPECT_TRUE(r.temporaryFiles().empty());
}

TEST(AssemblyRunFiles, FatalErrorLeavesNoTemporaryFile) {
  DirectRun r(forwardJumps(3000));
  r.fs.cannotCreate.push_back("PROG.OBJ");
  EXPECT_THROW(r.run(), host::FatalError);
  EXPECT_EQ(r.fs.temporaries.size(), 2u);
  EXPECT_TRUE(r.temporaryFiles().empty());
}

TEST(AssemblyRunFiles, MissingInputIsFatal) {
  DirectRun r("", "OTHER.ASM");
  r.names.assemblerInputName = "MISSING.MAC";
  try {
    r.run();
    FAIL() << "no fatal error";
  } catch (const host::FatalError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("MISSING.MAC: ", 0), 0u) << e.what();
  }
}

// Records lost on a full disk would make pass 2 assemble another program: the run stops with
// the pass file's name and the reason, and leaves no temporary file and no object file.
TEST(AssemblyRunFiles, FullDiskForThePassFileIsFatal) {
  DirectRun r(forwardJumps(3000));
  r.fs.writeLimit["z0z0z0z0"] = 100;
  try {
    r.run();
    FAIL() << "no fatal error";
  } catch (const host::FatalError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("z0z0z0z0.", 0), 0u) << what;
    EXPECT_EQ(what.substr(what.find(".tmp")), ".tmp: No space left on device");
  }
  EXPECT_EQ(r.console.out.find("disk full"), std::string::npos) << r.console.out;
  EXPECT_TRUE(r.temporaryFiles().empty());
  EXPECT_FALSE(fileExists("PROG.OBJ"));
}

TEST(AssemblyRunFiles, ListingThatCannotBeCreatedIsCountedEvenWithoutLines) {
  for (const char* source : {"", " NOP\n"}) {
    DirectRun r(source);
    r.fs.cannotCreate.push_back("PROG.LST");
    EXPECT_EQ(r.run().diagnostics, 1u) << source;
    EXPECT_NE(r.console.out.find("cannot open listing file on line:000001 column:0\n"),
              std::string::npos)
        << r.console.out;
    EXPECT_FALSE(fileExists("PROG.LST"));
  }
}

TEST(AssemblyRunFiles, TheInputIsLeftToWhoeverMadeIt) {
  // The intermediate macro output is a temporary file that its owner removes, however the run
  // ends; the assembler deletes nothing it reads.
  for (bool macroPhaseRan : {true, false}) {
    DirectRun r(" NOP\n", macroPhaseRan ? "PROG.MAC" : "PROG.ASM");
    r.run(macroPhaseRan);
    EXPECT_TRUE(fileExists(macroPhaseRan ? "PROG.MAC" : "PROG.ASM"));
    EXPECT_TRUE(fileExists("PROG.OBJ"));
  }
}

}  // namespace
}  // namespace asm180::test
