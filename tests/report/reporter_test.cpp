// The gnu form of a diagnostic: its place, the include chain, the macro notes and colours.
#include <gtest/gtest.h>

#include <string>

#include "report/report.h"
#include "test_support.h"

namespace asm180::report {
namespace {

using linemap::Origin;
using linemap::Place;

// prog.asm includes a.inc on its line 2, which includes b.inc on its line 3.
class ReporterTest : public testing::Test {
 protected:
  ReporterTest() : cd_(dir_.path()) {
    test::writeFile("prog.asm", "one\n include(a.inc)\nthree\n");
    test::writeFile("a.inc", "a1\na2\n include(b.inc)\n");
    test::writeFile("b.inc", "b1\nb2 x\n");
    prog_ = map_.addInclusion("prog.asm", Place{});
    a_ = map_.addInclusion("a.inc", Place{prog_, 5});
    b_ = map_.addInclusion("b.inc", Place{a_, 7});
  }
  std::string err() const { return host_.console.err; }

  test::TempDir dir_;
  test::ChangeDir cd_;
  test::TestHost host_;
  linemap::LineMap map_{&host_.fs};
  Settings settings_{DiagnosticsForm::Gnu, ColorMode::Never, false};
  Reporter reporter_{host_.console, settings_, map_};
  uint32_t prog_ = 0, a_ = 0, b_ = 0;
};

TEST_F(ReporterTest, TheIncludeChainStandsBeforeADiagnosticWhenItChanged) {
  reporter_.at(Origin{Place{b_, 6}}, Severity::Error, "first");
  reporter_.at(Origin{Place{b_, 1}}, Severity::Warning, "same file, no chain");
  reporter_.at(Origin{Place{prog_, 0}}, Severity::Warning, "main file");
  reporter_.at(Origin{Place{a_, 0}}, Severity::Error, "back in a.inc");
  EXPECT_EQ(err(),
            "In file included from a.inc:3,\n"
            "                 from prog.asm:2:\n"
            "b.inc:2:4: error: first\n"
            "b.inc:1:2: warning: same file, no chain\n"
            "prog.asm:1:1: warning: main file\n"
            "In file included from prog.asm:2:\n"
            "a.inc:1:1: error: back in a.inc\n");
}

TEST_F(ReporterTest, MacroNotesFollowOutermostFirstThenTheHint) {
  const uint32_t outer = map_.addDefinition("OUTER", Place{a_, 3});
  const uint32_t inner = map_.addDefinition("Inner", Place{linemap::kCommandLine, 0});
  const uint32_t chain = map_.extendChain(map_.extendChain(0, outer), inner);
  reporter_.at(Origin{Place{prog_, 20}, chain}, Severity::Warning, "undefined opcode",
               didYouMean(".ORG"));
  EXPECT_EQ(err(),
            "prog.asm:3:1: warning: undefined opcode\n"
            "In file included from prog.asm:2:\n"
            "a.inc:2:1: note: in expansion of macro 'OUTER'\n"
            "<command line>: note: in expansion of macro 'Inner'\n"
            "prog.asm:3:1: note: did you mean '.ORG'?\n");
}

TEST_F(ReporterTest, ADeepChainShowsItsOutermostAndInnermostFive) {
  uint32_t chain = 0;
  for (int k = 1; k <= 12; ++k)
    chain = map_.extendChain(chain, map_.addDefinition("M" + std::to_string(k), Place{prog_, 0}));
  reporter_.at(Origin{Place{prog_, 0}, chain}, Severity::Error, "deep");
  std::string expected = "prog.asm:1:1: error: deep\n";
  for (int k : {1, 2, 3, 4, 5})
    expected += "prog.asm:1:1: note: in expansion of macro 'M" + std::to_string(k) + "'\n";
  expected += "prog.asm:1:1: note: [ skipping 2 expansions of macros ]\n";
  for (int k : {8, 9, 10, 11, 12})
    expected += "prog.asm:1:1: note: in expansion of macro 'M" + std::to_string(k) + "'\n";
  EXPECT_EQ(err(), expected);
}

TEST_F(ReporterTest, WithoutAColumnOrAPlace) {
  reporter_.at(Origin{Place{prog_, 20}}, Severity::Error, "no column", {}, false);
  reporter_.unplaced(Severity::Error, "cannot open listing file");
  reporter_.at(Origin{}, Severity::Warning, "nowhere");
  map_.addInclusion("gone.asm", Place{});
  reporter_.at(Origin{Place{3, 0}}, Severity::Error, "unreadable file");
  EXPECT_EQ(err(),
            "prog.asm:3: error: no column\n"
            "asm180: error: cannot open listing file\n"
            "asm180: warning: nowhere\n"
            "gone.asm: error: unreadable file\n");
}

TEST_F(ReporterTest, ColoursAreGccs) {
  Settings colored{DiagnosticsForm::Gnu, ColorMode::Always, false};
  Reporter reporter(host_.console, colored, map_);
  const uint32_t m = map_.addDefinition("M", Place{prog_, 0});
  reporter.at(Origin{Place{b_, 0}, map_.extendChain(0, m)}, Severity::Error, "bad");
  reporter.at(Origin{Place{b_, 0}}, Severity::Warning, "odd");
  reporter.unplaced(Severity::Error, "none");
  const std::string bold = "\33[01m\33[K", reset = "\33[m\33[K";
  EXPECT_EQ(err(), "In file included from " + bold + "a.inc:3" + reset + ",\n" +
                       "                 from " + bold + "prog.asm:2" + reset + ":\n" + bold +
                       "b.inc:1:1:" + reset + " \33[01;31m\33[Kerror: " + reset + "bad\n" + bold +
                       "prog.asm:1:1:" + reset + " \33[01;36m\33[Knote: " + reset +
                       "in expansion of macro '" + bold + "M" + reset + "'\n" +
                       "In file included from " + bold + "a.inc:3" + reset + ",\n" +
                       "                 from " + bold + "prog.asm:2" + reset + ":\n" + bold +
                       "b.inc:1:1:" + reset + " \33[01;35m\33[Kwarning: " + reset + "odd\n" + bold +
                       "asm180:" + reset + " \33[01;31m\33[Kerror: " + reset + "none\n");
}

TEST_F(ReporterTest, AutoColoursOnlyWhereTheConsoleAllowsThem) {
  Settings automatic{DiagnosticsForm::Gnu, ColorMode::Auto, false};
  EXPECT_FALSE(Reporter(host_.console, automatic, map_).colored());
  struct Terminal : test::CaptureConsole {
    bool errorColorsAllowed() override { return true; }
  } terminal;
  EXPECT_TRUE(Reporter(terminal, automatic, map_).colored());
  Settings never{DiagnosticsForm::Gnu, ColorMode::Never, false};
  EXPECT_FALSE(Reporter(terminal, never, map_).colored());
}

}  // namespace
}  // namespace asm180::report
