// Deep recursion works; runaway expansions stop with a fatal error at their limit.
#include <gtest/gtest.h>

#include "macro/macro_processor.h"
#include "macro_run.h"

namespace asm180::test {
namespace {

TEST(MacroLimits, AMacroCallsItselfAHundredThousandTimes) {
  // iner counts to 32767 at most, so ten rounds of ten thousand calls.
  MacroRun run = runMacro(
      "define(inner,`ifelse($1,10000,,`inner(iner($1))')')"
      "define(outer,`ifelse($1,10,,`$1 inner(0)outer(iner($1))')')outer(0)done\n");
  EXPECT_EQ(run.output, "0 1 2 3 4 5 6 7 8 9 done\n");
  EXPECT_FALSE(run.result.messagesReported);
}

TEST(MacroLimits, CallsNestedThousandsDeepInsideArguments) {
  std::string source;
  for (int i = 0; i < 5000; ++i) source += "iner(";
  source += "0";
  for (int i = 0; i < 5000; ++i) source += ")";
  EXPECT_EQ(expand(source + "\n"), "5000\n");
}

TEST(MacroLimits, RecursionThatIsNotATailCallGoesDeep) {
  MacroRun run = runMacro("define(down,`ifelse($1,0,,`down(deer($1))+\n')')down(20000)\n");
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "+\n";
  EXPECT_TRUE(run.output == expected + "\n");
  EXPECT_FALSE(run.result.messagesReported);
}

// Found by fuzzing: calls nested in arguments that report messages while the file is
// read a little at a time.
const char kNestedCallsData[] =
    "d))')')define(outer,`ifelse($1,10,,`$1 inner(0))')'ner(0)outer(inerde^i3(NAME,su!NE.IN<"
    "\x05\x00\x00\x00\x00\x00\x00\x00$1|$2>)\nNAME x\x12 y>)\nNne(lopo,ie`(\x95'\x8d,7,8,9,1($1))')')"
    "outer(0)0done,1defin\ne(m,`$1";
const std::string kNestedCallsInput(kNestedCallsData, sizeof kNestedCallsData - 1);

TEST(MacroLimits, RunawayExpansionsStopWithAFatalError) {
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a body that calls its macro before its end", "define(a,`a ')a\n",
       "macro expansion nested more than 250000 texts deep"},
      {"a body that calls its macro inside its own arguments", "define(a,`a(a(x))')a\n",
       "macro calls nested more than 100000 deep inside arguments"},
      {"a loop that never reads on", "define(a,`a')a\n",
       "more than 10000000 macro calls without reading further input"},
      {"a loop that writes without end", "define(a,`xxxxxxxxxxxxxxxxxxxxxxxx a')a\n",
       "more than 64 MB of macro expansion without reading further input"},
      {"a file that includes itself", "include(PROG.ASM)\n",
       "PROG.ASM: include files nested more than 1000 deep"},
      {"a loop that defines without end",
       "define(a,`define(`b',`" + std::string(3000, 'x') + "')a')a\n",
       "macro definitions take more than 64 MB of memory"},
      // The inner call is noted while the body is read, the last one while the file's next
      // character is the lookahead: both must count as the same place in the file.
      {"a loop with a call inside its body", "define(a,`iner(1) a')a\n",
       "more than 10000000 macro calls without reading further input"},
      {"the input that found the loop with calls inside",
       "define(a,`xxxxxxxxxxxxx\x7f" "f!z}.src`x',3)x popdef(`x')x popdef(`x')x popdef(`x')"
       "xxxxx\x7f" "f!xxx a')a\n",
       "more than 64 MB of macro expansion without reading further input"},
      {"a loop that reports a message on every round", "define(a,`\x01" "a')a\n",
       "more than 10000 macro messages without reading further input"},
      // The body's line end ends the call's own arguments, while the outer call collects
      // its argument without end: past its room, with one message, it only counts calls.
      {"a loop that collects an argument without end", "macro N,[$0\nmacro N",
       "more than 10000000 macro calls without reading further input"},
      {"the input that found the widening notes",
       "macro N,[$0\nmacro N\xff\x05" "E",
       "more than 10000000 macro calls without reading further input"},
      {"the input that found messages in nested calls", kNestedCallsInput,
       "more than 10000 macro messages without reading further input"},
      // Arguments are read again without counting as pushed text.
      {"a loop that writes its argument many times a round",
       "define(b,`$1$1$1$1$1$1$1$1 b(`$1')')b(`xxxxxxxxxxxxxxxxxxxxxxxxxx')\n",
       "more than 64 MB of macro output without reading further input"},
  };
  for (const auto& c : cases) {
    try {
      runMacro(c.source);
      ADD_FAILURE() << c.what << ": no fatal error";
    } catch (const host::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(MacroLimits, ArgumentMemoryHasABudget) {
  // Each level holds a block of about 3000 characters of arguments.
  TempDir dir;
  ChangeDir cd(dir.path());
  writeFile("PROG.ASM", "define(a,`a(" + std::string(3000, 'y') + " a(x))')a\n");
  TestHost host;
  macro::MacroLimits limits;
  limits.maxArgumentBytes = size_t{8} << 20;
  macro::MacroProcessor mp(host.host, limits);
  try {
    mp.run("PROG.ASM", "PROG.MAC");
    ADD_FAILURE() << "no fatal error";
  } catch (const host::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("macro arguments in use take more than 8 MB"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace asm180::test
