// The protocol of the server: its life from initialize to exit, the framing of its messages and
// its answer to every message it cannot take, after which it goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

int errorCode(const json& response) {
  return response.contains("error") ? response["error"]["code"].get<int>() : 0;
}

TEST(LanguageServerLife, AnswersOnlyInitializeBeforeItAndNothingAfterShutdown) {
  Client client;
  EXPECT_EQ(errorCode(client.request("textDocument/hover",
                                     json{{"textDocument", {{"uri", uriOf("a.asm")}}},
                                          {"position", {{"line", 0}, {"character", 0}}}})),
            -32002);
  const json init = client.initialize();
  EXPECT_EQ(init["serverInfo"]["name"], "asm180");
  EXPECT_EQ(init["capabilities"]["positionEncoding"], "utf-16");
  EXPECT_EQ(errorCode(client.request("initialize", json{{"capabilities", json::object()}})),
            -32600);
  EXPECT_TRUE(client.request("shutdown").is_null());
  EXPECT_EQ(errorCode(client.request("workspace/symbol", json{{"query", ""}})), -32600);
  EXPECT_FALSE(client.ended());
  client.notify("exit");
  EXPECT_TRUE(client.ended());
  EXPECT_EQ(client.status(), 0);
}

TEST(LanguageServerLife, TakesNullParametersForShutdownAndExit) {
  Client client;
  client.initialize();
  client.sendRaw(framed(R"({"jsonrpc":"2.0","id":60,"method":"shutdown","params":null})"));
  EXPECT_TRUE(client.responseTo(60).is_null());
  client.sendRaw(framed(R"({"jsonrpc":"2.0","method":"exit","params":null})"));
  EXPECT_TRUE(client.ended());
  EXPECT_EQ(client.status(), 0);
}

TEST(LanguageServerLife, EndsWithStatusOneOnExitWithoutShutdown) {
  Client client;
  client.initialize();
  client.notify("exit");
  EXPECT_TRUE(client.ended());
  EXPECT_EQ(client.status(), 1);
}

TEST(LanguageServerLife, CountsInUtf8WhenTheClientOffersIt) {
  Client client;
  const json init = client.initialize(
      json::object(), json{{"general", {{"positionEncodings", json::array({"utf-16", "utf-8"})}}}});
  EXPECT_EQ(init["capabilities"]["positionEncoding"], "utf-8");
}

TEST(LanguageServerMessages, AnswersEachFaultWithItsErrorAndGoesOn) {
  struct Case {
    const char* what;
    std::string bytes;  // framed here unless it is a raw frame already
    bool raw;
    int code;
  } cases[] = {
      {"not JSON", "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": ", false, -32700},
      {"not an object", "[1, 2]", false, -32600},
      {"an id of the wrong type", R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", false,
       -32600},
      {"no jsonrpc member", R"({"id":7,"method":"shutdown"})", false, -32600},
      {"a method that is not a string", R"({"jsonrpc":"2.0","id":7,"method":5})", false, -32600},
      {"an unknown method",
       R"({"jsonrpc":"2.0","id":7,"method":"textDocument/moniker","params":{}})", false, -32601},
      {"parameters that are no structure",
       R"({"jsonrpc":"2.0","id":7,"method":"workspace/symbol","params":3})", false, -32600},
      {"a parameter missing", R"({"jsonrpc":"2.0","id":7,"method":"workspace/symbol","params":{}})",
       false, -32602},
      {"a position of the wrong type",
       R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///proj/a.asm"},"position":{"line":"x","character":0}}})",
       false, -32602},
      {"a document of another scheme",
       R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"untitled:1"},"position":{"line":0,"character":0}}})",
       false, -32803},
      {"a header without Content-Length", "Content-Type: x\r\n\r\n{}", true, -32700},
      {"a Content-Length that is no number", "Content-Length: 1x\r\n\r\n{}", true, -32700},
      {"nesting deeper than any message", std::string(1000, '[') + std::string(1000, ']'), false,
       -32600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client;
    client.initialize();
    client.sendRaw(c.raw ? c.bytes : framed(c.bytes));
    // The error has the request's id where the id could be read, and null where not.
    json error;
    for (const json& id : {json(7), json(nullptr)})
      if (error.is_null() && client.responded(id)) error = client.responseTo(id);
    ASSERT_FALSE(error.is_null());
    EXPECT_EQ(errorCode(error), c.code) << error.dump();
    // And the server goes on.
    EXPECT_TRUE(client.request("workspace/symbol", json{{"query", "x"}}).is_array());
    EXPECT_FALSE(client.ended());
  }
}

TEST(LanguageServerMessages, FindsTheNextMessageAfterAWrongContentLength) {
  Client client;
  client.initialize();
  const std::string body =
      R"({"jsonrpc":"2.0","id":40,"method":"workspace/symbol","params":{"query":""}})";
  const std::string next =
      framed(R"({"jsonrpc":"2.0","id":41,"method":"workspace/symbol","params":{"query":""}})");
  // Too short: the rest of the body is no header; the message after it is answered.
  client.sendRaw("Content-Length: 20\r\n\r\n" + body + next);
  EXPECT_TRUE(client.responseTo(41).is_array());
  // Too long: the body takes in the header of the next message, which is read again.
  client.sendRaw("Content-Length: " + std::to_string(body.size() + 30) + "\r\n\r\n" + body + next +
                 std::string(30, ' '));
  EXPECT_TRUE(client.responseTo(41).is_array());
  EXPECT_FALSE(client.ended());
}

TEST(LanguageServerMessages, DropsAMessageOverTheLimitWithoutHoldingIt) {
  Client client;
  client.initialize();
  const size_t length = kMessageMax + 1;
  client.sendRaw("Content-Length: " + std::to_string(length) + "\r\n\r\n");
  // The body comes in blocks and goes as it comes.
  const std::string block(1 << 20, 'x');
  for (size_t sent = 0; sent < length; sent += block.size())
    client.sendRaw(block.substr(0, std::min(block.size(), length - sent)));
  json error = client.responseTo(nullptr);
  EXPECT_EQ(errorCode(error), -32700);
  EXPECT_NE(error["error"]["message"].get<std::string>().find("over the limit"), std::string::npos);
  EXPECT_TRUE(client.request("workspace/symbol", json{{"query", ""}}).is_array());
}

TEST(LanguageServerMessages, AnswersARequestCancelledBeforeItsTurnAsCancelled) {
  Client client;
  client.initialize();
  client.sendRaw(
      framed(R"({"jsonrpc":"2.0","id":50,"method":"workspace/symbol","params":{"query":""}})") +
      framed(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":50}})"));
  EXPECT_EQ(errorCode(client.responseTo(50)), -32800);
  // A request answered already is not cancelled afterwards.
  EXPECT_TRUE(client.request("workspace/symbol", json{{"query", ""}}).is_array());
  client.notify("$/cancelRequest", json{{"id", 2}});
  EXPECT_FALSE(client.ended());
}

TEST(LanguageServerMessages, TakesItsSettingsFromTheClient) {
  Client client;
  client.put("prog.asm", "        LD A,VALUE\n");
  client.configuration = json::array({json{{"arguments", json::array({"--define=VALUE=300"})}}});
  client.initialize(json::object(), json{{"workspace", {{"configuration", true}}}});
  client.open("prog.asm", "        LD A,VALUE\n");
  EXPECT_EQ(client.diagnosticLines("prog.asm"),
            std::vector<std::string>{"0:13 error expression must be in range -128 to 255"});
  // A change of the settings asks for them again and assembles with them.
  client.configuration = json::array({json{{"arguments", "--define=VALUE=30"}}});
  client.notify("workspace/didChangeConfiguration", json{{"settings", nullptr}});
  EXPECT_EQ(client.diagnosticLines("prog.asm"), std::vector<std::string>{});
  std::vector<std::string> asked;
  for (const std::string& m : client.serverRequests)
    if (m == "workspace/configuration") asked.push_back(m);
  EXPECT_EQ(asked.size(), 2u);
}

TEST(LanguageServerMessages, NeverAnswersAResponse) {
  Client client;
  client.initialize();
  // Responses to requests it never made, one of them without "jsonrpc": an answer with their
  // ids would look like one to the client's own requests.
  client.sendRaw(framed(R"({"id":99,"result":null})") +
                 framed(R"({"jsonrpc":"2.0","id":98,"error":{"code":1,"message":"x"}})"));
  EXPECT_FALSE(client.responded(99));
  EXPECT_FALSE(client.responded(98));
  EXPECT_TRUE(client.request("workspace/symbol", json{{"query", ""}}).is_array());
}

TEST(LanguageServerMessages, AsksForItsSettingsOnceAtATime) {
  Client client;
  client.answersServer = false;
  client.initialize(json::object(), json{{"workspace", {{"configuration", true}}}});
  for (int k = 0; k < 5; ++k)
    client.notify("workspace/didChangeConfiguration", json{{"settings", nullptr}});
  EXPECT_EQ(client.serverRequests, std::vector<std::string>{"workspace/configuration"});
  // The answer to the first question is followed by one more, for the changes since.
  client.answerHeld();
  EXPECT_EQ(client.serverRequests,
            (std::vector<std::string>{"workspace/configuration", "workspace/configuration"}));
  client.answerHeld();
  EXPECT_EQ(client.serverRequests.size(), 2u);
}

}  // namespace
}  // namespace asm180::lsp::test
