// The outputs of a run as pass 2 drives them: what an output is handed, in which order, and a
// run given none.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/output_sink.h"
#include "linemap/line_map.h"
#include "test_support.h"

namespace asm180::test {
namespace {

const char* formName(LineForm form) {
  switch (form) {
    case LineForm::Full: return "Full";
    case LineForm::CodeOnly: return "CodeOnly";
    case LineForm::SourceOnly: return "SourceOnly";
    case LineForm::Skipped: return "Skipped";
    case LineForm::Dropped: return "Dropped";
  }
  return "?";
}

// Writes down every event, one line each.
class Recorder : public OutputSink {
 public:
  std::vector<std::string> events;

  OutputTakes start(OutputContext&) override {
    events.push_back("start");
    return OutputTakes{.code = true, .lines = true};
  }
  void begin() override { events.push_back("begin"); }
  void code(uint16_t address, const uint8_t* bytes, size_t count) override {
    char text[16];
    std::snprintf(text, sizeof text, "code %04X ", address);
    std::string event = text;
    for (size_t k = 0; k < count; ++k) {
      std::snprintf(text, sizeof text, "%02X", bytes[k]);
      event += text;
    }
    events.push_back(event);
  }
  void counterMoved() override { events.push_back("moved"); }
  void segmentSwitched(uint8_t number) override {
    events.push_back("segment " + std::to_string(number));
  }
  void lineEnd(const InputLine& line) override {
    char text[64];
    std::snprintf(text, sizeof text, "line %u %s %u at %04X", static_cast<unsigned>(line.number),
                  formName(line.form), static_cast<unsigned>(line.codeCount), line.address);
    events.push_back(text);
  }
  void diagnostic(unsigned message, unsigned) override {
    events.push_back("diagnostic " + std::to_string(message));
  }
  void eject() override { events.push_back("eject"); }
  void end() override { events.push_back("end"); }
  void complete() override { events.push_back("complete"); }
  void commit() override { events.push_back("commit"); }
};

struct SinkRun {
  TempDir dir;
  ChangeDir cd{dir.path()};
  TestHost host;
  settings::Options options;
  settings::FileNames names;

  explicit SinkRun(const std::string& source) {
    writeFile("PROG.ASM", source);
    names.sourceName = names.assemblerInputName = "PROG.ASM";
    names.baseName = "PROG";
    options.commandLinePhase = false;
  }
  AssemblerPhaseResult run(std::span<OutputSink* const> outputs) {
    linemap::LineMap map(&host.host.fs);
    const Settings classic;
    report::Reporter reporter(host.host.console, classic, map);
    return runAssembler(host.host, options, names, "", false, reporter, outputs);
  }
};

TEST(OutputSinks, GetTheCodeInBlocksAndEveryLineInOrder) {
  SinkRun r(
      "        LD A,1\n"
      "        .ORG 100H\n"
      "X:      .DB 1,2,3,4,5,6,7,8,9\n"
      "        JP LATER\n"
      "        .DS 2\n"
      "LATER:  NOP\n"
      "        FOO\n"
      "        .EJECT\n"
      "        .SEGMENT SEG2,8000H\n"
      "        SEG2\n"
      "        NOP\n");
  Recorder recorder;
  OutputSink* const outputs[] = {&recorder};
  EXPECT_EQ(r.run(outputs).diagnostics, 1u);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "start",
                                 "begin",
                                 "line 1 Full 2 at 0000",
                                 // The code goes out where the counter moves.
                                 "code 0000 3E01",
                                 "moved",
                                 "line 2 Full 0 at 0100",
                                 // A data statement ends a line after 8 bytes.
                                 "line 3 Full 8 at 0100",
                                 "line 3 CodeOnly 1 at 0108",
                                 "line 4 Full 3 at 0109",
                                 "code 0100 010203040506070809C30E01",
                                 "moved",
                                 // A reservation keeps the address before it on its line.
                                 "line 5 Full 0 at 010C",
                                 "line 6 Full 1 at 010E",
                                 // An undefined opcode is three zero bytes, and its
                                 // diagnostic follows its line.
                                 "line 7 Full 3 at 010F",
                                 "diagnostic 20",
                                 // The .EJECT line itself is not shown.
                                 "eject",
                                 "line 8 Skipped 0 at 0112",
                                 "line 9 Full 0 at 0112",
                                 // A segment's lines show its own counter.
                                 "code 010E 00000000",
                                 "segment 1",
                                 "line 10 Full 0 at 0000",
                                 "line 11 Full 1 at 0000",
                                 // The rest of the code before the end.
                                 "code 8000 00",
                                 "end",
                                 "complete",
                                 "commit",
                             }));
}

TEST(OutputSinks, ARunGivenNoneWritesNothingAndStillReportsEveryDiagnostic) {
  SinkRun r(
      "        FOO\n"
      "        LD A,LATER\n"
      "LATER:  .DB 1\n");
  const AssemblerPhaseResult result = r.run({});
  EXPECT_EQ(result.diagnostics, 1u);
  EXPECT_EQ(listDir("."), std::vector<std::string>{"PROG.ASM"});
  EXPECT_EQ(r.host.console.out,
            "start assembly\n"
            " ***** undefined opcode in line      1,column= 11\n"
            "second pass\n"
            "000003 lines assembled\n"
            "     1 Errors detected\n");
}

}  // namespace
}  // namespace asm180::test
