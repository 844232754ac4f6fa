// The server's own part of the views of the macro phase: token lengths in the client's units,
// and inactive regions sent to a client that takes them, once for a file however often it is
// included, and again only when they change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

// The tokens as "line:character length type".
std::vector<std::string> tokensOf(Client& client, const std::string& name) {
  const json answer = client.request("textDocument/semanticTokens/full",
                                     json{{"textDocument", {{"uri", client.uri(name)}}}});
  std::vector<std::string> out;
  const json& data = answer["data"];
  uint32_t line = 0, character = 0;
  for (size_t k = 0; k + 4 < data.size(); k += 5) {
    line += data[k].get<uint32_t>();
    character =
        data[k] == 0 ? character + data[k + 1].get<uint32_t>() : data[k + 1].get<uint32_t>();
    out.push_back(std::to_string(line) + ":" + std::to_string(character) + " " +
                  std::to_string(data[k + 2].get<uint32_t>()) + " " +
                  std::to_string(data[k + 3].get<int>()));
  }
  return out;
}

TEST(SemanticTokens, CountTheirCharactersAsTheClientDoes) {
  // "é" is two bytes and one UTF-16 unit; the clef four bytes and two units.
  const std::string source = "        NOP ; \xC3\xA9\xF0\x9D\x84\x9E\n        .DB \"\xC3\xA9\"\n";
  struct Case {
    const char* encoding;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"utf-16", {"0:8 3 0", "0:12 5 10", "1:8 3 1", "1:12 3 9"}},
      {"utf-8", {"0:8 3 0", "0:12 8 10", "1:8 3 1", "1:12 4 9"}},
  };
  for (const Case& c : cases) {
    Client client;
    client.initialize(json::object(), json{{"general", {{"positionEncodings", {c.encoding}}}}});
    client.openAsOnDisk("main.asm", source);
    EXPECT_EQ(tokensOf(client, "main.asm"), c.tokens) << c.encoding;
  }
}

std::vector<json> inactiveSent(Client& client, const std::string& name) {
  std::vector<json> sent;
  for (const json& m : client.notifications)
    if (m["method"] == "textDocument/inactiveRegions" &&
        m["params"]["textDocument"]["uri"] == client.uri(name))
      sent.push_back(m["params"]["regions"]);
  return sent;
}

const json kTakesInactive{
    {"textDocument", {{"inactiveRegionsCapabilities", {{"inactiveRegions", true}}}}}};

TEST(InactiveRegions, GoOnceForAFileIncludedTwiceAndAgainOnlyWhenTheyChange) {
  Client client;
  client.put("lib.inc", "dnl a note\n        NOP\n");
  client.initialize(json{{"mainFiles", {"main.asm"}}}, kTakesInactive);
  client.openAsOnDisk("main.asm", "include(lib.inc)include(lib.inc)\n        HALT\n");
  client.open("lib.inc", "dnl a note\n        NOP\n");
  const json once = json::array({toJson(Range{{0, 0}, {1, 0}})});
  EXPECT_EQ(inactiveSent(client, "lib.inc"), std::vector<json>{once});
  // An edit that leaves them as they are sends nothing; one that changes them, the new ones.
  client.change("lib.inc", Range{{1, 8}, {1, 11}}, "RLCA");
  EXPECT_EQ(inactiveSent(client, "lib.inc").size(), 1u);
  client.change("lib.inc", Range{{0, 0}, {0, 4}}, "; ");
  EXPECT_EQ(inactiveSent(client, "lib.inc"), (std::vector<json>{once, json::array()}));
}

TEST(InactiveRegions, GoToNoClientThatDoesNotTakeThem) {
  Client client;
  const json capabilities = client.initialize();
  EXPECT_EQ(capabilities["capabilities"]["inactiveRegionsProvider"], false);
  client.openAsOnDisk("main.asm", "dnl a note\n        NOP\n");
  EXPECT_TRUE(inactiveSent(client, "main.asm").empty());
}

}  // namespace
}  // namespace asm180::lsp::test
