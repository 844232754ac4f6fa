// Hostile and malformed input: the phase ends normally (or at a limit) and never crashes or
// hangs. The sanitizer build runs these too.
#include <gtest/gtest.h>

#include <cstdint>

#include "macro/macro_processor.h"
#include "macro_run.h"

namespace asm180::test {
namespace {

uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST(MacroRobustness, EveryByteValue) {
  uint32_t state = 12345;
  std::string text;
  for (int i = 0; i < 200000; ++i) text += static_cast<char>(nextRandom(state) & 0xFF);
  MacroRun run = runMacro(text);
  EXPECT_TRUE(run.endsWith26);
  // Bytes above 127 pass through as text.
  MacroRun high = runMacro("\x80\x81\xfe\xff db '\xe9'\n");
  EXPECT_EQ(high.output, "\x80\x81\xfe\xff db '\xe9'\n");
  EXPECT_FALSE(high.result.messagesReported);
}

TEST(MacroRobustness, OneLineOfAHundredThousandCharacters) {
  std::string statements;
  while (statements.size() < 100000) statements += "ld a,(ix+1) ";
  MacroRun run = runMacro(statements + "\n");
  EXPECT_TRUE(run.output == statements + "\n");

  // One token that long keeps its first 4095 characters, with one message for the rest.
  run = runMacro(std::string(100000, '+') + "\n");
  EXPECT_EQ(run.output,
            std::string(4095, '+') + "\r\n^individual element or string too long( >4096 chars )\n");
  EXPECT_EQ(run.console, "individual element or string too long( >4096 chars )column=    0\n");
}

TEST(MacroRobustness, UnterminatedConstructsAtTheEnd) {
  for (const char* source :
       {"`abc", "define(`a", "define(a,`b')a(", "ifelse(a,", "macro(x,", "shift(", "len(`", "$",
        "define(f,$)f", "define(f,`$')f(", ";comment"}) {
    MacroRun run = runMacro(source);
    EXPECT_TRUE(run.endsWith26) << source;
  }
}

TEST(MacroRobustness, RandomMacroPrograms) {
  const std::vector<std::string> pieces = {
      "define(",
      "pushdef(",
      "popdef(",
      "undefine(",
      "ifelse(",
      "ifdef(",
      "shift(",
      "substr(",
      "index(",
      "len(",
      "iner(",
      "deer(",
      "dnl",
      "changequote(",
      "changecom(",
      "macro(",
      "changemacroprefix(",
      "dumpdef(",
      "sinclude(",
      "include(",
      "errprint(",
      "eval(",
      "(",
      ")",
      ",",
      ",",
      "`",
      "'",
      "$1",
      "$#",
      "$*",
      "$@",
      "$0",
      "a",
      "b",
      "x",
      "`a'",
      "\n",
      " ",
      ";",
      "[",
      "]",
      "#",
      "%",
      "\x01",
      "\xff",
      "12",
      "-3",
      "$FF",
  };
  uint32_t state = 7;
  for (int program = 0; program < 400; ++program) {
    std::string source;
    int length = 5 + static_cast<int>(nextRandom(state) % 60);
    for (int i = 0; i < length; ++i) source += pieces[nextRandom(state) % pieces.size()];
    TempDir dir;
    ChangeDir cd(dir.path());
    writeFile("PROG.ASM", source);
    TestHost host;
    macro::MacroLimits limits;
    limits.maxOpenSources = 2000;
    limits.maxNestedCalls = 500;
    limits.maxCallsWithoutInput = 20000;
    limits.maxPushedBytesWithoutInput = 1 << 20;
    limits.maxOpenFiles = 20;
    macro::MacroProcessor mp(host.host, limits);
    try {
      mp.run("PROG.ASM", "PROG.MAC");
      EXPECT_EQ(readFile("PROG.MAC").back(), '\x1a') << source;
    } catch (const host::FatalError&) {
      // A program that recurses without end stops at a limit: that is an acceptable end.
    }
  }
}

}  // namespace
}  // namespace asm180::test
