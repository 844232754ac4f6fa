// Quick fixes: each source is marked with the range the fix edits ([[ ]]); the fix must say
// what it does, write the text that mends the statement, and name the client's diagnostic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

json actionsFor(Client& client, const std::string& name, const Range& range) {
  return client.request("textDocument/codeAction",
                        json{{"textDocument", {{"uri", client.uri(name)}}},
                             {"range", toJson(range)},
                             {"context", {{"diagnostics", client.diagnostics[client.uri(name)]}}}});
}

// The text after a fix's edits of one file.
std::string applied(const Client& client, const json& action, const std::string& name,
                    std::string text) {
  const json& edits = action["edit"]["changes"][client.uri(name)];
  EXPECT_EQ(edits.size(), 1u) << action.dump();
  for (const json& e : edits) {
    const Range r = rangeFrom(e["range"]);
    Text t(text);
    const size_t from = t.offsetAt(r.start, Encoding::Utf16),
                 to = t.offsetAt(r.end, Encoding::Utf16);
    text.replace(from, to - from, e["newText"].get<std::string>());
  }
  return text;
}

std::vector<std::string> titles(const json& actions) {
  std::vector<std::string> out;
  for (const json& a : actions) out.push_back(a["title"]);
  return out;
}

TEST(QuickFixes, MendWhatEachHintAndARelativeJumpTooFarSay) {
  struct Case {
    const char* marked;
    const char* title;
    const char* newText;
  } cases[] = {
      {"        [[ORG]]     100H\n", "Change to '.ORG'", ".ORG"},
      {"TEN:    [[EQU]]     10\n", "Change to '.CEQU'", ".CEQU"},
      {"        [[LF]]      A,1\n", "Change to 'LD'", "LD"},
      {"BDOS[[    EQU]]     5   ; entry\n", "Change to 'BDOS: .CEQU 5'", ":    .CEQU"},
      {"        JR      [[$]]+2\n", "Write '*'", "*"},
      {"        .DB     [['A\"B']],0\n", "Write \"A\\\"B\"", "\"A\\\"B\""},
      {"        ld      a,([[iy]])\n", "Write '(iy+0)'", "iy+0"},
      {"        SUB     [[A, ]]5\n", "Write 'SUB 5'", ""},
      {"START:  NOP\n        .DS     200\n        [[jr]]      nz,START\n", "Change JR to JP", "jp"},
  };
  for (const Case& c : cases) {
    const Annotated source(c.marked);
    Client client;
    client.initialize();
    client.open("prog.asm", source.text);
    ASSERT_EQ(source.ranges.size(), 1u) << c.marked;
    const Range edited = source.ranges[0];
    const json actions = actionsFor(client, "prog.asm", Range{edited.start, edited.start});
    ASSERT_EQ(actions.size(), 1u) << c.marked << "\n" << actions.dump(1);
    const json& a = actions[0];
    EXPECT_EQ(a["title"], c.title) << c.marked;
    EXPECT_EQ(a["kind"], "quickfix");
    EXPECT_EQ(a["isPreferred"], true);
    const json& edit = a["edit"]["changes"][client.uri("prog.asm")][0];
    EXPECT_EQ(text(rangeFrom(edit["range"])), text(edited)) << c.marked;
    EXPECT_EQ(edit["newText"], c.newText) << c.marked;
    // It names the diagnostic it mends, as the client gave it.
    ASSERT_EQ(a["diagnostics"].size(), 1u) << c.marked;
    EXPECT_EQ(a["diagnostics"][0], client.diagnostics[client.uri("prog.asm")][0]);
    // Applied, the statement is mended.
    client.replace("prog.asm", applied(client, a, "prog.asm", source.text));
    EXPECT_EQ(client.diagnosticLines("prog.asm"), std::vector<std::string>{}) << c.marked;
  }
}

// A diagnostic stands at a column, most often after its operand: the fixes are those of the
// diagnostics on the lines of the range.
TEST(QuickFixes, AreThoseOfTheDiagnosticsOnTheLinesOfTheRange) {
  Client client;
  client.initialize();
  client.open("prog.asm", "        ORG     100H\n        NOP\n        SUB     A,5\n");
  EXPECT_EQ(actionsFor(client, "prog.asm", Range{{1, 0}, {1, 4}}), json::array());
  EXPECT_EQ(titles(actionsFor(client, "prog.asm", Range{{0, 2}, {0, 2}})),
            std::vector<std::string>{"Change to '.ORG'"});
  EXPECT_EQ(titles(actionsFor(client, "prog.asm", Range{{0, 0}, {2, 0}})),
            (std::vector<std::string>{"Change to '.ORG'", "Write 'SUB 5'"}));
}

// A project whose main file uses names that it does not include the files of.
struct IncludeClient : Client {
  explicit IncludeClient(json options = json::object()) {
    put("lib/ports.inc", "; the ports\n        .EQU    PORT,10H\n");
    put("other.asm", "include(util.inc)dnl\n        CALL    PRINT\n");
    put("util.inc", "PRINT:  RET\n");
    // It includes main.asm: including it there would include main.asm in itself.
    put("loop.inc", "include(main.asm)dnl\nLOOPED: .CEQU 1\n");
    initialize(std::move(options));
  }
};

TEST(QuickFixes, IncludeAFileOfTheWorkspaceThatDefinesAnUndefinedName) {
  const std::string main =
      "; main.asm\n"
      ";   uses the ports\n"
      "        .ORG    0\n"
      "        LD      A,PORT\n"
      "        CALL    PRINT\n"
      "        LD      A,LOOPED\n"
      "        LD      A,NOWHERE\n";
  {
    IncludeClient client;
    client.openAsOnDisk("main.asm", main);
    // Beside the main file the name of lib/ports.inc is lib/ports.inc; it goes after the
    // comments that begin the file.
    const json port = actionsFor(client, "main.asm", Range{{3, 0}, {3, 30}});
    ASSERT_EQ(titles(port),
              std::vector<std::string>{"Add include(lib/ports.inc), which defines PORT"});
    EXPECT_EQ(port[0]["isPreferred"], true);
    EXPECT_EQ(applied(client, port[0], "main.asm", main),
              "; main.asm\n;   uses the ports\ninclude(lib/ports.inc)dnl\n" + main.substr(30));
    // A file that a run of another main file reads.
    EXPECT_EQ(titles(actionsFor(client, "main.asm", Range{{4, 0}, {4, 30}})),
              std::vector<std::string>{"Add include(util.inc), which defines PRINT"});
    EXPECT_EQ(titles(actionsFor(client, "main.asm", Range{{5, 0}, {6, 30}})),
              std::vector<std::string>{});
  }
  {
    // With an include directory the name is the one that finds it there; the include goes
    // after the last include of the file, written as that one is.
    IncludeClient client(json{{"arguments", {"--include-dir=lib"}}});
    const std::string withInclude = "        include(util.inc)dnl\n        LD      A,PORT\n";
    client.openAsOnDisk("main.asm", withInclude);
    const json port = actionsFor(client, "main.asm", Range{{1, 0}, {1, 30}});
    ASSERT_EQ(titles(port), std::vector<std::string>{"Add include(ports.inc), which defines PORT"});
    const std::string fixed = applied(client, port[0], "main.asm", withInclude);
    EXPECT_EQ(
        fixed,
        "        include(util.inc)dnl\n        include(ports.inc)dnl\n        LD      A,PORT\n");
    client.replace("main.asm", fixed);
    EXPECT_EQ(client.diagnosticLines("main.asm"), std::vector<std::string>{});
  }
  {
    // Without the macro phase there is no include.
    IncludeClient client(json{{"arguments", {"-M1"}}});
    client.openAsOnDisk("main.asm", main);
    EXPECT_EQ(actionsFor(client, "main.asm", Range{{3, 0}, {3, 30}}), json::array());
  }
}

}  // namespace
}  // namespace asm180::lsp::test
