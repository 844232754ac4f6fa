// What the server decides itself about the measures of the code (timings, inlay hints, code
// lens, unused definitions): the settings it takes them from, when it tells the client to ask
// again, which opening of a file included twice it counts, and which files it tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/answers.h"
#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

TEST(MeasuresSettings, PickTheCpuAndEachKindOfHint) {
  Presentation tagged;
  tagged.unusedTags = true;
  tagged.stateHints = true;
  struct Case {
    const char* settings;
    TimingShown timing;
    bool addresses, states, routines;
  } cases[] = {
      // Settings that hold nothing of it are the defaults; the capabilities' part stays.
      {R"({"arguments": ["-M1"]})", TimingShown::Both, false, false, false},
      {R"({"timing": "Z80"})", TimingShown::Z80, false, false, false},
      {R"({"asm180": {"timing": "hd64180", "inlayHints": {"states": true}}})", TimingShown::Hd64180,
       false, true, false},
      {R"({"timing": "both", "inlayHints": {"addresses": true, "routineTotals": true}})",
       TimingShown::Both, true, false, true},
      {R"({"timing": "8080", "inlayHints": {"addresses": "yes", "states": 1}})", TimingShown::Both,
       false, false, false},
      // No settings at all: as they were.
      {"null", TimingShown::Both, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const Presentation p = presentationOf(json::parse(c.settings), tagged);
    EXPECT_EQ(p.timing, c.timing);
    EXPECT_EQ(p.addressHints, c.addresses);
    EXPECT_EQ(p.stateHints, c.states);
    EXPECT_EQ(p.routineHints, c.routines);
    EXPECT_TRUE(p.unusedTags);
  }
}

size_t asked(const Client& client, const std::string& method) {
  return static_cast<size_t>(
      std::count(client.serverRequests.begin(), client.serverRequests.end(), method));
}

TEST(MeasuresRefresh, AsksAgainWhenTheHintsChangeAndAfterARunNoQuestionMade) {
  const char* const kHints = "workspace/inlayHint/refresh";
  const char* const kLenses = "workspace/codeLens/refresh";
  const json refreshing{{"workspace",
                         {{"inlayHint", {{"refreshSupport", true}}},
                          {"codeLens", {{"refreshSupport", true}}}}}};
  Client client;
  client.initialize(json::object(), refreshing);
  client.openAsOnDisk("main.asm", "        NOP\n");
  // The run of the opened file may change any lens; no hints are shown yet.
  EXPECT_EQ(asked(client, kLenses), 1u);
  EXPECT_EQ(asked(client, kHints), 0u);
  const json states{{"settings", {{"asm180", {{"inlayHints", {{"states", true}}}}}}}};
  client.notify("workspace/didChangeConfiguration", states);
  EXPECT_EQ(asked(client, kHints), 1u);
  client.notify("workspace/didChangeConfiguration", states);
  EXPECT_EQ(asked(client, kHints), 1u) << "the same settings again";
  client.change("main.asm", Range{{0, 8}, {0, 11}}, "HALT");
  EXPECT_EQ(asked(client, kHints), 2u);
  EXPECT_EQ(asked(client, kLenses), 2u);
  // A question that comes with the edit makes the run itself, and its answer is new: nothing
  // to refresh.
  const json edit{{"jsonrpc", "2.0"},
                  {"method", "textDocument/didChange"},
                  {"params",
                   {{"textDocument", {{"uri", client.uri("main.asm")}, {"version", 9}}},
                    {"contentChanges", json::array({json{{"text", "        DI\n"}}})}}}};
  const json lenses{{"jsonrpc", "2.0"},
                    {"id", "lenses"},
                    {"method", "textDocument/codeLens"},
                    {"params", {{"textDocument", {{"uri", client.uri("main.asm")}}}}}};
  client.sendRaw(framed(edit.dump()) + framed(lenses.dump()));
  EXPECT_TRUE(client.responseTo("lenses").is_array());
  EXPECT_EQ(asked(client, kLenses), 2u);

  Client plain;
  plain.initialize();
  plain.openAsOnDisk("main.asm", "        NOP\n");
  plain.notify("workspace/didChangeConfiguration", states);
  plain.change("main.asm", Range{{0, 8}, {0, 11}}, "HALT");
  EXPECT_EQ(asked(plain, kHints) + asked(plain, kLenses), 0u) << "a client that cannot be told";
}

TEST(MeasuresOfAFileIncludedTwice, CountItsFirstOpening) {
  Client client;
  client.put("twice.inc", "        INC     A\n");
  client.initialize(json{{"inlayHints", {{"addresses", true}}}});
  client.openAsOnDisk("main.asm",
                      "        .ORG    100H\n"
                      "include(twice.inc)dnl\n"
                      "        .ORG    200H\n"
                      "include(twice.inc)dnl\n");
  client.openAsOnDisk("twice.inc", "        INC     A\n");
  const json whole{{"start", {{"line", 0}, {"character", 0}}},
                   {"end", {{"line", 1}, {"character", 0}}}};
  const json params{{"textDocument", {{"uri", client.uri("twice.inc")}}}, {"range", whole}};
  const json timing = client.request("asm180/timing", params);
  EXPECT_EQ(timing["statements"], 1);
  EXPECT_EQ(timing["z80"]["notTaken"], 4);
  const json hints = client.request("textDocument/inlayHint", params);
  ASSERT_EQ(hints.size(), 1u) << hints.dump();
  EXPECT_EQ(hints[0]["label"], "0100: 3C");
  // A range that ends before it begins holds nothing.
  const json backwards{{"start", {{"line", 1}, {"character", 0}}},
                       {"end", {{"line", 0}, {"character", 0}}}};
  for (const char* method : {"asm180/timing", "textDocument/inlayHint"}) {
    const json none = client.request(
        method, json{{"textDocument", {{"uri", client.uri("twice.inc")}}}, {"range", backwards}});
    EXPECT_TRUE(none.is_array() ? none.empty() : none["statements"] == 0) << none.dump();
  }
  // The hover shows each opening.
  const json hover = client.at("textDocument/hover", "twice.inc", Position{0, 9});
  EXPECT_EQ(hover["contents"]["value"],
            "0100: 3C  ; 1 byte, Z80 4, HD64180 4\n0200: 3C  ; 1 byte, Z80 4, HD64180 4");
}

TEST(MeasuresOfTiming, AnswerAFileNoRunReadsAndRefuseAMissingRange) {
  Client client;
  client.initialize();
  const json lines{{"start", {{"line", 0}, {"character", 0}}},
                   {"end", {{"line", 9}, {"character", 0}}}};
  const json nothing = client.request(
      "asm180/timing", json{{"textDocument", {{"uri", client.uri("missing.asm")}}}, {"range", lines}});
  EXPECT_EQ(nothing["statements"], 0);
  EXPECT_EQ(nothing["bytes"], 0);
  EXPECT_EQ(nothing["z80"], (json{{"notTaken", 0}, {"lastTaken", 0}, {"complete", true}}));
  for (const char* method : {"asm180/timing", "textDocument/inlayHint"}) {
    const json refused =
        client.request(method, json{{"textDocument", {{"uri", client.uri("missing.asm")}}}});
    EXPECT_EQ(refused["error"]["code"], -32602) << method;
  }
}

TEST(MeasuresOfUse, TagWhatNothingUsesInTheOpenDocumentsOnly) {
  const json tags{
      {"textDocument", {{"publishDiagnostics", {{"tagSupport", {{"valueSet", {1, 2}}}}}}}}};
  Client client;
  client.put("lib.inc", "        .EQU    SPARE,1\n        .EQU    USED,2\n");
  client.initialize(json::object(), tags);
  client.openAsOnDisk("main.asm", "include(lib.inc)dnl\n        LD      A,USED\n");
  EXPECT_EQ(client.diagnosticLines("main.asm"), std::vector<std::string>{});
  EXPECT_EQ(client.diagnosticLines("lib.inc"), std::vector<std::string>{"(none published)"});
  client.open("lib.inc", "        .EQU    SPARE,1\n        .EQU    USED,2\n");
  const json& published = client.diagnostics[client.uri("lib.inc")];
  ASSERT_EQ(published.size(), 1u) << published.dump();
  EXPECT_EQ(published[0]["message"], "equate SPARE is not used");
  EXPECT_EQ(published[0]["severity"], 4);
  EXPECT_EQ(published[0]["tags"], json::array({1}));
  EXPECT_EQ(text(rangeFrom(published[0]["range"])), "0:16-0:21");
  // Closed again, the file has none.
  client.notify("textDocument/didClose", json{{"textDocument", {{"uri", client.uri("lib.inc")}}}});
  EXPECT_EQ(client.diagnostics[client.uri("lib.inc")], json::array());
}

}  // namespace
}  // namespace asm180::lsp::test
