// The language server on random message sequences: a real project is opened, then edits at
// random places of its sources (full and incremental, in either encoding), requests of every
// kind at random positions, raw bytes that are no message, watched files and settings that
// change, cancellations, and at the end shutdown and exit. Every request must get its answer,
// every message the server writes must be framed JSON, and nothing may crash or hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "analysis/memory_files.h"
#include "host/host.h"
#include "lsp/server.h"
#include "lsp/transport.h"

namespace {

using json = nlohmann::json;
using namespace asm180;

const char* const kMain =
    "; main.asm\n"
    "include(defs.inc)dnl\n"
    "define(`INNER', `LD      A,$1')dnl\n"
    "define(`OUTER', `INNER($1)\n"
    "        INNER(300)')dnl\n"
    "macro(PAIR, `LD $1,$2')dnl\n"
    "        .ORG    100H\n"
    "START:  LD      HL,TABLE\n"
    "        .SET    COUNT,2\n"
    "        OUTER(COUNT)\n"
    "        PAIR B,C\n"
    "        .SET    COUNT,COUNT+5\n"
    "        LD      B,COUNT\t; \xC3\xA9\xF0\x9F\x98\x80 WPMEM\n"
    "        CALL    NZ,START ; [t=40]\n"
    "        LDIR\n"
    "        LD      C,LATER\n"
    "        JP      START\n"
    "TABLE:  .DB     \"text\",1,2,3\n"
    "        .EQU    LATER,400\n"
    "        .END    START\n";
const char* const kDefs =
    "; defs.inc\n"
    "include(ports.inc)dnl\n"
    "sinclude(optional.inc)dnl\n"
    "        .EQU    WIDTH,8\n";
const char* const kPorts =
    "        .EQU    PORT,10H\r\n"
    "        ORG     0\f\n";

const char* const kFiles[] = {"main.asm", "defs.inc", "ports.inc", "other.asm"};

const char* const kRequests[] = {
    "textDocument/hover",
    "textDocument/definition",
    "textDocument/references",
    "textDocument/documentHighlight",
    "textDocument/prepareRename",
    "textDocument/rename",
    "textDocument/completion",
    "textDocument/signatureHelp",
    "textDocument/documentSymbol",
    "textDocument/documentLink",
    "workspace/symbol",
    "textDocument/foldingRange",
    "textDocument/semanticTokens/full",
    "textDocument/semanticTokens/range",
    "asm180/expansion",
    "asm180/listing",
    "textDocument/codeAction",
    "textDocument/prepareCallHierarchy",
    "callHierarchy/incomingCalls",
    "callHierarchy/outgoingCalls",
    "asm180/timing",
    "textDocument/inlayHint",
    "textDocument/codeLens",
    "workspace/executeCommand",
};

// The names an item of the call hierarchy may name, besides random ones.
const char* const kLabels[] = {"START", "TABLE", "LATER", "COUNT", "PORT"};

// Words the edits insert, beside random bytes: pieces of the language that change its runs.
const char* const kWords[] = {
    "include(defs.inc)",
    "include(main.asm)",
    "define(`X', `$1 $2')",
    "X(1,2)",
    "OUTER(",
    "`",
    "'",
    "\n",
    "LABEL:",
    ".SET    COUNT,",
    ".EQU    ",
    "changequote([,])",
    "macroexit",
    ":",
    ";",
    "\"",
    "\xF0\x9F\x98\x80",
    "\r",
    "\t",
    "LD      A,",
    "dnl",
    "sinclude(",
    ")",
    "ifdef(`X', `a', `b')",
    "        CALL    START\n",
    "JR      ",
    "RST     38H",
    "SUB     A,",
    "(IX)",
    "'AB'",
    "$",
    "LD      A,NOWHERE",
    "; [t=7]",
    "RET     Z",
    "MLT     BC",
};

std::string uriOf(const std::string& name) {
  return "file:///proj/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  analysis::OverlayFileSystem disk;
  disk.setText("/proj/main.asm", kMain);
  disk.setText("/proj/defs.inc", kDefs);
  disk.setText("/proj/ports.inc", kPorts);
  disk.setText("/proj/other.asm", "include(defs.inc)dnl\n        LD A,PORT\n");
  lsp::MemoryChannel channel;
  lsp::Server server(channel, disk, "fuzz");
  int64_t nextId = 1;
  std::set<int64_t> waiting;
  auto send = [&](json message) {
    if (message.contains("id")) waiting.insert(message["id"].get<int64_t>());
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    channel.input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // Every message the server wrote is framed JSON; each of our requests is answered once the
  // server has taken what was waiting.
  auto drain = [&] {
    server.pump();
    std::string& out = channel.output;
    while (!out.empty()) {
      const size_t end = out.find("\r\n\r\n");
      if (out.rfind("Content-Length: ", 0) != 0 || end == std::string::npos) __builtin_trap();
      const size_t length = std::stoul(out.substr(16, end - 16));
      if (out.size() < end + 4 + length) __builtin_trap();
      const json m = json::parse(out.substr(end + 4, length), nullptr, false);
      if (m.is_discarded()) __builtin_trap();
      if (m.contains("id") && m.contains("method")) {
        // The server's own request: answered with nothing.
        const std::string answer =
            json{{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", nullptr}}.dump();
        channel.input += "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
      } else if (m.contains("id") && m["id"].is_number_integer()) {
        waiting.erase(m["id"].get<int64_t>());
      }
      out.erase(0, end + 4 + length);
    }
    if (!channel.input.empty()) server.pump();
  };
  auto position = [&] {
    return json{{"line", in.ConsumeIntegralInRange<int>(0, 24)},
                {"character", in.ConsumeIntegralInRange<int>(0, 40)}};
  };
  auto text = [&] {
    std::string t;
    for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n)
      t += in.ConsumeBool()
               ? std::string(kWords[in.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)])
               : in.ConsumeRandomLengthString(16);
    return t;
  };
  auto file = [&] {
    return std::string(kFiles[in.ConsumeIntegralInRange<size_t>(0, std::size(kFiles) - 1)]);
  };

  json capabilities{
      {"textDocument",
       {{"hover", {{"contentFormat", {"markdown"}}}},
        {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", in.ConsumeBool()}}}}}};
  if (in.ConsumeBool()) capabilities["general"] = {{"positionEncodings", {"utf-8"}}};
  if (in.ConsumeBool())
    capabilities["workspace"] = {{"configuration", true},
                                 {"didChangeWatchedFiles", {{"dynamicRegistration", true}}},
                                 {"inlayHint", {{"refreshSupport", true}}},
                                 {"codeLens", {{"refreshSupport", true}}}};
  if (in.ConsumeBool())
    capabilities["textDocument"]["inactiveRegionsCapabilities"] = {{"inactiveRegions", true}};
  if (in.ConsumeBool())
    capabilities["textDocument"]["publishDiagnostics"] = {{"tagSupport", {{"valueSet", {1}}}}};
  json options = json::object();
  if (in.ConsumeBool()) options["mainFiles"] = json::array({"main.asm"});
  if (in.ConsumeBool()) options["arguments"] = json::array({"+M0", "--define=X=1"});
  auto presentation = [&] {
    return json{{"timing", in.PickValueInArray({"both", "z80", "hd64180"})},
                {"inlayHints",
                 {{"addresses", in.ConsumeBool()},
                  {"states", in.ConsumeBool()},
                  {"routineTotals", in.ConsumeBool()}}}};
  };
  if (in.ConsumeBool()) options.update(presentation());
  send(json{{"jsonrpc", "2.0"},
            {"id", nextId++},
            {"method", "initialize"},
            {"params",
             {{"rootUri", "file:///proj"},
              {"capabilities", capabilities},
              {"initializationOptions", options}}}});
  send(json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  send(json{{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params",
             {{"textDocument",
               {{"uri", uriOf("main.asm")},
                {"languageId", "asm180"},
                {"version", 1},
                {"text", kMain}}}}}});
  drain();
  int version = 1;
  bool rawBytes = false;
  while (in.remaining_bytes() > 0 && !server.ended()) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1: {
        json change{{"text", text()}};
        if (in.ConsumeBool()) change["range"] = {{"start", position()}, {"end", position()}};
        send(json{{"jsonrpc", "2.0"},
                  {"method", "textDocument/didChange"},
                  {"params",
                   {{"textDocument", {{"uri", uriOf(file())}, {"version", ++version}}},
                    {"contentChanges", json::array({change})}}}});
        break;
      }
      case 2:
      case 3:
      case 4: {
        const char* method =
            kRequests[in.ConsumeIntegralInRange<size_t>(0, std::size(kRequests) - 1)];
        const std::string uri = uriOf(file());
        // A call hierarchy item as the server gave it, or one it never gave.
        const std::string label =
            in.ConsumeBool()
                ? std::string(kLabels[in.ConsumeIntegralInRange<size_t>(0, std::size(kLabels) - 1)])
                : in.ConsumeRandomLengthString(9);
        json item{{"name", label}, {"kind", 12}, {"uri", uri}};
        if (in.ConsumeBool()) item["data"] = {{"symbol", label}};
        // Diagnostics of the client, which a code action names again.
        json diagnostics = json::array();
        if (in.ConsumeBool())
          diagnostics.push_back({{"range", {{"start", position()}, {"end", position()}}},
                                 {"message", in.ConsumeRandomLengthString(24)}});
        send(json{{"jsonrpc", "2.0"},
                  {"id", nextId++},
                  {"method", method},
                  {"params",
                   {{"textDocument", {{"uri", uri}}},
                    {"position", position()},
                    {"range", {{"start", position()}, {"end", position()}}},
                    {"item", item},
                    {"command", in.ConsumeBool() ? "asm180.unusedDefinitions"
                                                 : in.ConsumeRandomLengthString(8)},
                    {"newName", in.ConsumeRandomLengthString(10)},
                    {"query", in.ConsumeRandomLengthString(4)},
                    {"context",
                     {{"includeDeclaration", in.ConsumeBool()}, {"diagnostics", diagnostics}}}}}});
        break;
      }
      case 5:
        channel.input += in.ConsumeRandomLengthString(64);
        rawBytes = true;
        break;
      case 6: {
        const std::string name = file();
        if (in.ConsumeBool())
          send(json{{"jsonrpc", "2.0"},
                    {"method", "textDocument/didClose"},
                    {"params", {{"textDocument", {{"uri", uriOf(name)}}}}}});
        else
          send(json{{"jsonrpc", "2.0"},
                    {"method", "textDocument/didOpen"},
                    {"params",
                     {{"textDocument",
                       {{"uri", uriOf(name)},
                        {"languageId", "asm180"},
                        {"version", ++version},
                        {"text", text()}}}}}});
        break;
      }
      case 7: {
        const std::string name = file();
        if (in.ConsumeBool())
          disk.setText("/proj/" + name, text());
        else
          disk.removeText("/proj/" + name);
        send(json{
            {"jsonrpc", "2.0"},
            {"method", "workspace/didChangeWatchedFiles"},
            {"params",
             {{"changes", json::array({json{{"uri", uriOf(name)},
                                            {"type", in.ConsumeIntegralInRange<int>(1, 3)}}})}}}});
        break;
      }
      case 8: {
        json settings{{"arguments", text()}};
        if (in.ConsumeBool()) settings.update(presentation());
        send(json{{"jsonrpc", "2.0"},
                  {"method", "workspace/didChangeConfiguration"},
                  {"params", {{"settings", {{"asm180", settings}}}}}});
        break;
      }
      default:
        send(json{
            {"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", nextId - 1}}}});
        break;
    }
    if (in.ConsumeBool()) drain();
  }
  send(json{{"jsonrpc", "2.0"}, {"id", nextId++}, {"method", "shutdown"}});
  send(json{{"jsonrpc", "2.0"}, {"method", "exit"}});
  drain();
  // Raw bytes may frame the messages after them into a body of their own; without them every
  // request has its answer.
  if (!rawBytes && !waiting.empty()) __builtin_trap();
  return 0;
}
