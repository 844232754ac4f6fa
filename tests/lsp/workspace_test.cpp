// Which runs answer for a file: the main files found in the folder or given, a file assembled
// through the main files that include it, an open file that none includes assembled alone;
// and the positions of the protocol in either encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_fixture.h"
#include "test_support.h"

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
    chains.push_back(r["location"]["uri"].get<std::string>() + " " +
                     r["message"].get<std::string>());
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
  EXPECT_EQ(hover["contents"]["value"],
            "label PART = 0002H (2)\n\ndefined at part.asm:1; not used");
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
  client.initialize(
      json{{"mainFiles", json::array({"two.asm"})}, {"arguments", json::array({"+M0"})}});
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
            (std::vector<std::string>{"0:0 error cannot find include file 'later.inc'",
                                      "0:0 error undefined opcode"}));
  client.put("later.inc", "        NOP\n");
  client.notify("workspace/didChangeWatchedFiles",
                json{{"changes", json::array({json{{"uri", uriOf("later.inc")}, {"type", 1}}})}});
  EXPECT_EQ(client.diagnosticLines("one.asm"), std::vector<std::string>{});
}

TEST(WorkspaceMains, AFileShowsItsFirstTenThousandDiagnosticsAndCountsTheRest) {
  Client client;
  std::string source;
  for (int k = 0; k < 10005; ++k) source += "        LD A,300\n";
  client.put("many.asm", source);
  client.initialize();
  client.open("many.asm", source);
  const json& list = client.diagnostics[client.uri("many.asm")];
  ASSERT_EQ(list.size(), 10001u);
  EXPECT_EQ(list[9999]["range"]["start"]["line"], 9999);
  EXPECT_EQ(list[10000]["severity"], 3);
  EXPECT_EQ(list[10000]["message"],
            "5 more diagnostics of this file are not shown here; asm180 --diagnostics=gnu lists "
            "them all");
}

TEST(WorkspaceMains, AFileThatIncludesItselfHasEachDiagnosticOnce) {
  // A thousand openings of the file, each with the same diagnostic at the same place, and the
  // chain of includes a thousand deep: one diagnostic, its related places bounded.
  Client client;
  const std::string source = "eval\ninclude(self.asm)\n";
  client.put("self.asm", source);
  client.initialize();
  client.open("self.asm", source);
  EXPECT_EQ(client.diagnosticLines("self.asm"),
            (std::vector<std::string>{
                "0:0 error reserved macro name-not implemented",
                "0:0 error fatal: self.asm: include files nested more than 1000 deep"}));
  const json& related = client.diagnostics[client.uri("self.asm")][0]["relatedInformation"];
  ASSERT_EQ(related.size(), 1u);
  EXPECT_EQ(related[0]["message"], "'self.asm' included here");
  EXPECT_EQ(text(rangeFrom(related[0]["location"]["range"])), "1:0-1:7");
}

TEST(WorkspaceMains, BytesThatAreNoUtf8GoOutReplaced) {
  ASM180_POSIX_HOST_ONLY("a name there is bytes; on Windows every name is UTF-8");
  // A file named in Latin-1, with a Latin-1 comment, included by a file on disk: its
  // diagnostics go out, the bytes that JSON cannot carry replaced.
  Client client;
  client.put("main.asm", "include(caf\xE9.inc)dnl\n");
  client.put("caf\xE9.inc", "        LD A,300 ; caf\xE9\n");
  client.initialize();
  const auto it = client.diagnostics.find("file:///proj/caf%E9.inc");
  ASSERT_NE(it, client.diagnostics.end());
  ASSERT_EQ(it->second.size(), 1u);
  EXPECT_EQ(it->second[0]["relatedInformation"][0]["message"],
            "'caf\xEF\xBF\xBD.inc' included here");
  const json hover = client.at("textDocument/hover", "main.asm", Position{0, 2});
  EXPECT_FALSE(hover.contains("error")) << hover.dump();
}

TEST(WorkspacePositions, CountUtf16UnitsOrBytesAsAgreed) {
  // A string of characters beyond ASCII before a use of a name: the name's column in bytes is
  // not its column in UTF-16 units. The tab is one unit in both.
  const std::string source = "TEXT:\t.DB     \"\xC3\xA9\xF0\x9F\x98\x80\",TEXT\n";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf-8" : "utf-16");
    Client client;
    client.put("text.asm", source);
    client.initialize(
        json::object(),
        utf8 ? json{{"general", {{"positionEncodings", json::array({"utf-8"})}}}} : json::object());
    client.open("text.asm", source);
    // TEXT, then the tab, .DB and five blanks, the quote, é, the emoji, the quote, the comma.
    const uint32_t use =
        utf8 ? 5 + 1 + 3 + 5 + 1 + 2 + 4 + 1 + 1 : 5 + 1 + 3 + 5 + 1 + 1 + 2 + 1 + 1;
    const json refs = client.at("textDocument/references", "text.asm", Position{0, 1},
                                json{{"context", {{"includeDeclaration", false}}}});
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(text(rangeFrom(refs[0]["range"])),
              "0:" + std::to_string(use) + "-0:" + std::to_string(use + 4));
    // And a position there is read back in the same unit.
    const json definition = client.at("textDocument/definition", "text.asm", Position{0, use + 2});
    ASSERT_TRUE(definition.is_array()) << definition.dump();
    EXPECT_EQ(text(rangeFrom(definition[0]["range"])), "0:0-0:4");
    // An edit after the emoji, in the same unit: the name's use is renamed in the text.
    client.change("text.asm", Range{{0, use}, {0, use + 4}}, "LOST");
    EXPECT_EQ(client.diagnosticLines("text.asm"),
              std::vector<std::string>{"0:" + std::to_string(use) +
                                       " error undefined symbol on second pass"});
  }
}

}  // namespace
}  // namespace asm180::lsp::test
