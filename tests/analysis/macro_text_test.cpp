// What the run in memory says of the macro phase's own text: the calls of built-ins and their
// arguments where the file holds them, the text it left out, and the lines of its output with
// the listing's address and code fields.
#include <gtest/gtest.h>

#include "analysis/input_tokens.h"
#include "analysis_fixture.h"

namespace asm180::analysis::test {
namespace {

// line:column-line:column of a span, as written in the cases below.
std::string spanText(const Place& from, const Place& to) {
  return std::to_string(from.line) + ":" + std::to_string(from.column) + "-" +
         std::to_string(to.line) + ":" + std::to_string(to.column);
}

std::vector<std::string> leftOutTexts(const Analysis& a) {
  std::vector<std::string> texts;
  for (const LeftOut& l : a.leftOut) texts.push_back(spanText(l.from, l.to));
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(MacroText, LeftOutTextIsTheDefinesTheDeletedLinesAndTheBranchesNotTaken) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> leftOut;  // sorted as text
  };
  const Case cases[] = {
      // The whole call, from its name to after its closing parenthesis; dnl up to and with
      // the line feed, so to the start of the next line.
      {"a define and the dnl after it", "define(`X', `NOP')dnl\n NOP\n", {"1:1-1:19", "1:19-2:1"}},
      {"a define over two lines", "define(`Y', `LD A,1\n LD B,2')\n", {"1:1-2:10"}},
      // ifelse: a pair that does not match drops its result; the default is then taken.
      {"ifelse with the default taken", " ifelse(a,b,`NOP',`HALT')\n", {"1:13-1:18"}},
      // A pair that matches: what follows its result is dropped.
      {"ifelse with the pair taken", " ifelse(a,a,`NOP',`HALT')\n", {"1:19-1:25"}},
      // Blanks before an argument are not its text.
      {"ifdef of a macro defined",
       "define(`X')dnl\n ifdef(`X', NOP,  HALT)\n",
       {"1:1-1:12", "1:12-2:1", "2:19-2:23"}},
      {"ifdef of a name not defined", " ifdef(`Z',NOP,HALT)\n", {"1:12-1:15"}},
      {"dnl with arguments drops the rest of its line too", "dnl(x) NOP\n NOP\n", {"1:1-2:1"}},
      {"a define whose name is in a macro",
       "define(`N', `Q')define(N, `NOP')\n Q\n",
       {"1:1-1:17", "1:17-1:33"}},
  };
  for (const Case& c : cases) {
    const Analysis a = analyzeInMemory({{"main.asm", c.source}});
    EXPECT_EQ(leftOutTexts(a), c.leftOut) << c.name;
  }
}

TEST(MacroText, CallsOfBuiltinsAndMacrosKnowTheirArgumentsAndTheirEnds) {
  const Analysis a = analyzeInMemory({{"main.asm",
                                       "define(`LOAD', `LD A,$1')dnl\n"  // 1
                                       " LOAD( 5 )\n"                    // 2
                                       " LOAD\n"                         // 3
                                       " LOAD(mac(1),\n"                 // 4
                                       "  2)\n"}});                      // 5
  ASSERT_EQ(a.builtinCalls.size(), 2u);
  const BuiltinCall& define = a.builtinCalls[0];
  EXPECT_EQ(define.name, "define");
  EXPECT_EQ(spanText(define.place, define.end), "1:1-1:26");
  EXPECT_EQ(define.place.endColumn, 7u);
  EXPECT_EQ(define.prefix, '$');
  ASSERT_EQ(define.arguments.size(), 2u);
  EXPECT_EQ(spanText(define.arguments[0].from, define.arguments[0].to), "1:8-1:14");
  EXPECT_EQ(spanText(define.arguments[1].from, define.arguments[1].to), "1:16-1:25");
  EXPECT_EQ(a.builtinCalls[1].name, "dnl");
  ASSERT_EQ(a.macroCalls.size(), 3u);
  // Blanks after an argument are its text; those before it are not.
  const MacroCall& first = a.macroCalls[0];
  EXPECT_EQ(spanText(first.place, first.end), "2:2-2:11");
  ASSERT_EQ(first.arguments.size(), 1u);
  EXPECT_EQ(spanText(first.arguments[0].from, first.arguments[0].to), "2:8-2:10");
  EXPECT_EQ(spanText(a.macroCalls[1].place, a.macroCalls[1].end), "3:2-3:6");
  EXPECT_TRUE(a.macroCalls[1].arguments.empty());
  // An argument over two lines; its text is a name that no macro has.
  const MacroCall& third = a.macroCalls[2];
  EXPECT_EQ(spanText(third.place, third.end), "4:2-5:5");
  ASSERT_EQ(third.arguments.size(), 2u);
  EXPECT_EQ(third.arguments[1].number, 2);
  EXPECT_EQ(spanText(third.arguments[1].from, third.arguments[1].to), "5:3-5:4");
}

TEST(MacroText, TheInputAndItsListedLinesAreKept) {
  const Analysis a = analyzeInMemory({{"main.asm",
                                       "define(`TWICE', `NOP\n NOP')dnl\n"
                                       "        .ORG 100H\n"
                                       "        .EQU N,12H\n"
                                       "        TWICE\n"
                                       "        .DB 1,2,3,4,5,6,7,8,9\n"}});
  EXPECT_EQ(a.inputLine(1), "        .ORG 100H");
  EXPECT_EQ(a.inputLine(3), "        NOP");
  EXPECT_EQ(a.inputLine(4), " NOP");
  EXPECT_EQ(a.inputLine(7), "");
  std::vector<std::string> listed;
  for (const ListedLine& l : a.listed) {
    char text[64];
    std::snprintf(text, sizeof text, "%u %04X %s%u", l.inputLine, l.address, l.codeOnly ? "+" : "",
                  l.codeCount);
    listed.push_back(text);
  }
  // The equate shows its value; the ninth byte of the data goes on a line of its own.
  EXPECT_EQ(listed, (std::vector<std::string>{"1 0100 0", "2 0012 0", "3 0100 1", "4 0101 1",
                                              "5 0102 8", "5 010A +1"}));
}

// Each token of the input as "line:column-end kind".
std::vector<std::string> tokenTexts(const Analysis& a) {
  static constexpr const char* kKinds[] = {"instruction", "directive", "register", "operator",
                                           "label",       "equate",    "set",      "segment",
                                           "number",      "string",    "comment"};
  std::vector<std::string> texts;
  for (const InputToken& t : inputTokens(a))
    texts.push_back(std::to_string(t.line) + ":" + std::to_string(t.column) + "-" +
                    std::to_string(t.endColumn) + " " + kKinds[static_cast<int>(t.kind)]);
  return texts;
}

TEST(InputTokens, EachTokenHasTheKindTheRunGaveIt) {
  const Analysis a = analyzeInMemory({{"main.asm",
                                       "        .SEGMENT DATA,8000H\n"            // 1
                                       "        .CODE\n"                          // 2
                                       "LOOP:   AND     A ; mask\n"               // 3
                                       "        .EQU    MASK,1 SHL 3\n"           // 4
                                       "        .SET    N,'a'\n"                  // 5
                                       "        LD      HL,\"ab\"+LOOP+MASK+N\n"  // 6
                                       "        DATA\n"                           // 7
                                       "        .COMMAND +L\n"                    // 8
                                       "        JR      NZ,LOOP\n"                // 9
                                       "        LD      A,UNDEF\n"}});            // 10
  EXPECT_EQ(tokenTexts(a),
            (std::vector<std::string>{
                "1:9-17 directive", "1:18-22 segment", "1:23-28 number", "2:9-14 directive",
                // The label without its colon; AND as the operation.
                "3:1-5 label", "3:9-12 instruction", "3:17-18 register", "3:19-25 comment",
                "4:9-13 directive", "4:17-21 equate", "4:22-23 number", "4:24-27 operator",
                "4:28-29 number", "5:9-13 directive", "5:17-18 set", "5:19-22 string",
                "6:9-11 instruction", "6:17-19 register", "6:20-24 string", "6:25-29 label",
                "6:30-34 equate", "6:35-36 set", "7:9-13 segment",
                // The switches of .COMMAND are no tokens.
                "8:9-17 directive", "9:9-11 instruction", "9:17-19 register", "9:20-24 label",
                // A name that nothing defines has no kind.
                "10:9-11 instruction", "10:17-18 register"}));
}

}  // namespace
}  // namespace asm180::analysis::test
