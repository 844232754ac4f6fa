// Which runs answer for a file: the main files found in the folder or given, a file assembled
// through the main files that include it, an open file that none includes assembled alone;
// and the positions of the protocol in either encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

// Two programs that include one file, and an .asm file that one of them includes.
void putTwoPrograms(Client& client) {
  client.put("one.asm", "include(shared.inc)dnl\ninclude(part.asm)dnl\n        LD A,SIZE\n");
  client.put("two.asm", "include(shared.inc)dnl\n        LD B,SIZE\n");
  client.put("part.asm", "PART:   NOP\n");
  client.put("shared.inc", "        .EQU    SIZE,4\n        LD A,300\n");
}

TEST(WorkspaceMains, AFileIncludedByTwoMainsHasItsDiagnosticsOnce) {
  Client client;
  putTwoPrograms(client);
  client.initialize();
  client.open("shared.inc", "        .EQU    SIZE,4\n        LD A,300\n");
  EXPECT_EQ(client.diagnosticLines("shared.inc"),
            std::vector<std::string>{"1:16 error expression must be in range -128 to 255"});
  // The error stands in both runs' diagnostics, and is published once, with both chains of
  // includes.
  std::vector<std::string> chains;
  for (const json& r : client.diagnostics[uriOf("shared.inc")][0]["relatedInformation"])
    chains.push_back(r["location"]["uri"].get<std::string>() + " " + r["message"].get<std::string>());
  EXPECT_EQ(chains, (std::vector<std::string>{uriOf("one.asm") + " 'shared.inc' included here",
                                              uriOf("two.asm") + " 'shared.inc' included here"}));
  // SIZE is used in both main files: its references come from both runs.
  const json refs = client.at("textDocument/references", "shared.inc", Position{0, 17},
                              json{{"context", {{"includeDeclaration", false}}}});
  std::vector<std::string> files;
  for (const json& r : refs) files.push_back(r["uri"].get<std::string>());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{uriOf("one.asm"), uriOf("two.asm")}));
}

TEST(WorkspaceMains, AnIncludedAsmFileIsAssembledThroughItsMain) {
  Client client;
  putTwoPrograms(client);
  client.initialize();
  client.open("part.asm", "PART:   NOP\n");
  // Alone, PART would stand at 0; through one.asm it follows the code of shared.inc.
  const json hover = client.at("textDocument/hover", "part.asm", Position{0, 2});
  EXPECT_EQ(hover["contents"]["value"], "label PART = 0002H (2)\n\ndefined at part.asm:1; not used");
  // It is no main file: nothing of its own run is published.
  EXPECT_EQ(client.diagnosticLines("part.asm"), std::vector<std::string>{});
}

TEST(WorkspaceMains, AnOpenFileThatNoMainIncludesIsAssembledAlone) {
  Client client;
  putTwoPrograms(client);
  client.put("lone.inc", "        LD A,LOST\n");
  client.initialize();
  client.open("lone.inc", "        LD A,LOST\n");
  EXPECT_EQ(client.diagnosticLines("lone.inc"),
            std::vector<std::string>{"0:13 error undefined symbol on second pass"});
  // Once closed, its diagnostics go.
  client.notify("textDocument/didClose", json{{"textDocument", {{"uri", uriOf("lone.inc")}}}});
  EXPECT_EQ(client.diagnosticLines("lone.inc"), std::vector<std::string>{});
}

TEST(WorkspaceMains, TheMainFilesOfTheSettingsAreTheOnlyOnes) {
  Client client;
  putTwoPrograms(client);
  client.initialize(json{{"mainFiles", json::array({"two.asm"})}, {"arguments", json::array({"+M0"})}});
  client.open("shared.inc", "        .EQU    SIZE,4\n        LD A,300\n");
  // At machine level 0 every statement draws a diagnostic: the arguments apply.
  EXPECT_EQ(client.diagnosticLines("shared.inc"),
            (std::vector<std::string>{"0:8 error opcode not implemented for this machine level",
                                      "1:16 error expression must be in range -128 to 255",
                                      "1:8 error opcode not implemented for this machine level"}));
  const json refs = client.at("textDocument/references", "shared.inc", Position{0, 17},
                              json{{"context", {{"includeDeclaration", false}}}});
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0]["uri"], uriOf("two.asm"));
}

TEST(WorkspaceMains, ANewIncludeOrANewFileChangesTheMainFiles) {
  Client client;
  putTwoPrograms(client);
  client.initialize();
  client.open("one.asm", "include(shared.inc)dnl\ninclude(part.asm)dnl\n        LD A,SIZE\n");
  // one.asm no longer includes part.asm: part.asm becomes a main file of its own, and its
  // run is published.
  client.put("part.asm", "PART:   LD A,999\n");
  client.notify("workspace/didChangeWatchedFiles",
                json{{"changes", json::array({json{{"uri", uriOf("part.asm")}, {"type", 2}}})}});
  client.change("one.asm", Range{{1, 0}, {2, 0}}, "");
  EXPECT_EQ(client.diagnostics.count(uriOf("part.asm")), 1u);
  EXPECT_EQ(client.diagnosticLines("part.asm"),
            std::vector<std::string>{"0:16 error expression must be in range -128 to 255"});
  // A file that appears on disk is read by the runs that named it.
  client.change("one.asm", Range{{0, 0}, {0, 0}}, "include(later.inc)dnl\n");
  EXPECT_EQ(client.diagnosticLines("one.asm"),
            (std::vector<std::string>{"0:0 error cannot find include file 'later.inc'", "0:0 error undefined opcode"}));
  client.put("later.inc", "        NOP\n");
  client.notify("workspace/didChangeWatchedFiles",
                json{{"changes", json::array({json{{"uri", uriOf("later.inc")}, {"type", 1}}})}});
  EXPECT_EQ(client.diagnosticLines("one.asm"), std::vector<std::string>{});
}

TEST(WorkspacePositions, CountUtf16UnitsOrBytesAsAgreed) {
  // A string of characters beyond ASCII before a use of a name: the name's column in bytes is
  // not its column in UTF-16 units. The tab is one unit in both.
  const std::string source = "TEXT:\t.DB     \"\xC3\xA9\xF0\x9F\x98\x80\",TEXT\n";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf-8" : "utf-16");
    Client client;
    client.put("text.asm", source);
    client.initialize(json::object(),
                      utf8 ? json{{"general", {{"positionEncodings", json::array({"utf-8"})}}}} : json::object());
    client.open("text.asm", source);
    // TEXT, then the tab, .DB and five blanks, the quote, é, the emoji, the quote, the comma.
    const uint32_t use = utf8 ? 5 + 1 + 3 + 5 + 1 + 2 + 4 + 1 + 1 : 5 + 1 + 3 + 5 + 1 + 1 + 2 + 1 + 1;
    const json refs = client.at("textDocument/references", "text.asm", Position{0, 1},
                                json{{"context", {{"includeDeclaration", false}}}});
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(text(rangeFrom(refs[0]["range"])), "0:" + std::to_string(use) + "-0:" + std::to_string(use + 4));
    // And a position there is read back in the same unit.
    const json definition = client.at("textDocument/definition", "text.asm", Position{0, use + 2});
    ASSERT_TRUE(definition.is_array()) << definition.dump();
    EXPECT_EQ(text(rangeFrom(definition[0]["range"])), "0:0-0:4");
    // An edit after the emoji, in the same unit: the name's use is renamed in the text.
    client.change("text.asm", Range{{0, use}, {0, use + 4}}, "LOST");
    EXPECT_EQ(client.diagnosticLines("text.asm"),
              std::vector<std::string>{"0:" + std::to_string(use) + " error undefined symbol on second pass"});
  }
}

}  // namespace
}  // namespace asm180::lsp::test
