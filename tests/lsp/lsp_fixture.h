// A client of the language server in the test's own process: it writes framed JSON into the
// server's input, lets the server take it (Server::pump) and reads the framed JSON it wrote,
// answering the server's own requests as an editor would. Sources are written with marks as
// clangd's tests write them: ^ for a position, [[ ]] for an expected range.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/memory_files.h"
#include "host/host.h"
#include "lsp/server.h"
#include "lsp/transport.h"

namespace asm180::lsp::test {

using json = nlohmann::json;

inline std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The messages of an output, in order; a frame that does not read stops the test.
inline std::vector<json> messagesOf(std::string& output) {
  std::vector<json> messages;
  while (!output.empty()) {
    const size_t end = output.find("\r\n\r\n");
    EXPECT_EQ(output.rfind("Content-Length: ", 0), 0u) << output.substr(0, 80);
    if (end == std::string::npos || output.rfind("Content-Length: ", 0) != 0) break;
    const size_t length = std::stoul(output.substr(16, end - 16));
    messages.push_back(json::parse(output.substr(end + 4, length)));
    output.erase(0, end + 4 + length);
  }
  return messages;
}

// A text with marks taken out: ^ is a point, [[ and ]] enclose a range; positions count
// UTF-16 code units.
struct Annotated {
  explicit Annotated(std::string_view marked) {
    Position at;
    std::vector<Position> open;
    for (size_t k = 0; k < marked.size(); ++k) {
      const char c = marked[k];
      if (c == '^') {
        points.push_back(at);
      } else if (marked.substr(k, 2) == "[[") {
        open.push_back(at);
        ++k;
      } else if (marked.substr(k, 2) == "]]" && !open.empty()) {
        ranges.push_back(Range{open.back(), at});
        open.pop_back();
        ++k;
      } else {
        text += c;
        if (c == '\n') {
          ++at.line;
          at.character = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
          at.character += (static_cast<unsigned char>(c) >= 0xF0) ? 2 : 1;
        }
      }
    }
  }
  Position point() const {
    EXPECT_EQ(points.size(), 1u);
    return points.empty() ? Position{} : points.front();
  }
  std::string text;
  std::vector<Position> points;
  std::vector<Range> ranges;
};

inline json toJson(Position p) {
  return json{{"line", p.line}, {"character", p.character}};
}
inline json toJson(const Range& r) {
  return json{{"start", toJson(r.start)}, {"end", toJson(r.end)}};
}
inline Range rangeFrom(const json& r) {
  return Range{{r["start"]["line"].get<uint32_t>(), r["start"]["character"].get<uint32_t>()},
               {r["end"]["line"].get<uint32_t>(), r["end"]["character"].get<uint32_t>()}};
}
inline std::string text(const Range& r) {
  return std::to_string(r.start.line) + ":" + std::to_string(r.start.character) + "-" +
         std::to_string(r.end.line) + ":" + std::to_string(r.end.character);
}

// The root of the projects of the tests; the files are in memory, the server's disk.
constexpr const char* kRoot = "/proj";

inline std::string uriOf(const std::string& name) {
  return std::string("file://") + (name.front() == '/' ? "" : std::string(kRoot) + "/") + name;
}

class Client {
 public:
  // A client of a server on the files in memory below kRoot, or on another disk below root.
  explicit Client(host::FileSystem* disk = nullptr, std::string root = kRoot)
      : root(std::move(root)), server_(channel_, disk != nullptr ? *disk : files, "test") {}

  std::string root;
  std::string uri(const std::string& name) const { return "file://" + root + "/" + name; }

  // The server's disk when the test gives none.
  analysis::OverlayFileSystem files;
  // What the client answers to workspace/configuration: for the unscoped item, then each folder.
  json configuration = json::array();
  // The diagnostics last published, by URI.
  std::map<std::string, json> diagnostics;
  std::vector<json> notifications;
  std::vector<std::string> serverRequests;  // the methods the server asked for
  // False: the server's requests wait, unanswered, until answerHeld().
  bool answersServer = true;

  void answerHeld() {
    for (const json& m : held_) channel_.input += framed(answerTo(m).dump());
    held_.clear();
    pump();
  }

  void put(const std::string& name, const std::string& text) {
    files.setText(root + "/" + name, text);
  }

  void sendRaw(const std::string& bytes) {
    channel_.input += bytes;
    pump();
  }
  void send(const json& message) { sendRaw(framed(message.dump())); }

  void notify(const std::string& method, json params = json::object()) {
    send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  // The response to a request: its result, or its error (with "error" set).
  json request(const std::string& method, json params = json::object()) {
    const int id = nextId_++;
    send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return responseTo(id);
  }
  json responseTo(const json& id) {
    auto it = responses_.find(id.dump());
    if (it == responses_.end()) {
      ADD_FAILURE() << "no response to request " << id.dump();
      return json{{"error", {{"code", 0}, {"message", "no response"}}}};
    }
    json response = std::move(it->second);
    responses_.erase(it);
    return response.contains("error") ? json{{"error", response["error"]}} : response["result"];
  }
  bool responded(const json& id) const { return responses_.count(id.dump()) > 0; }

  json initialize(json options = json::object(), json capabilities = json::object()) {
    json params{{"processId", nullptr},
                {"rootUri", "file://" + root},
                {"capabilities", std::move(capabilities)}};
    if (!options.empty()) params["initializationOptions"] = std::move(options);
    json result = request("initialize", std::move(params));
    notify("initialized");
    return result;
  }
  void open(const std::string& name, const std::string& text) {
    notify("textDocument/didOpen", json{{"textDocument",
                                         {{"uri", uri(name)},
                                          {"languageId", "asm180"},
                                          {"version", ++version_},
                                          {"text", text}}}});
  }
  // Opens a file with the text it has on the server's disk.
  void openAsOnDisk(const std::string& name, const std::string& text) {
    put(name, text);
    open(name, text);
  }
  void change(const std::string& name, const Range& range, const std::string& text) {
    notify("textDocument/didChange",
           json{{"textDocument", {{"uri", uri(name)}, {"version", ++version_}}},
                {"contentChanges", json::array({json{{"range", toJson(range)}, {"text", text}}})}});
  }
  // The whole text at once, without a range.
  void replace(const std::string& name, const std::string& text) {
    notify("textDocument/didChange",
           json{{"textDocument", {{"uri", uri(name)}, {"version", ++version_}}},
                {"contentChanges", json::array({json{{"text", text}}})}});
  }
  json at(const std::string& method, const std::string& name, Position p,
          json extra = json::object()) {
    json params{{"textDocument", {{"uri", uri(name)}}}, {"position", toJson(p)}};
    params.update(extra);
    return request(method, std::move(params));
  }
  // The messages of a diagnostics list, in order, as "LINE:CHAR severity message".
  std::vector<std::string> diagnosticLines(const std::string& name) {
    std::vector<std::string> lines;
    auto it = diagnostics.find(uri(name));
    if (it == diagnostics.end()) return {"(none published)"};
    for (const json& d : it->second)
      lines.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                      std::to_string(d["range"]["start"]["character"].get<int>()) +
                      (d["severity"] == 1 ? " error " : " warning ") +
                      d["message"].get<std::string>());
    return lines;
  }
  bool ended() const { return server_.ended(); }
  int status() const { return server_.status(); }
  // Bytes the server wrote that no message took: none, in a sound exchange.
  const std::string& rawOutput() const { return channel_.output; }

 private:
  void pump() {
    for (int round = 0; round < 100; ++round) {
      server_.pump();
      bool answered = false;
      for (json& m : messagesOf(channel_.output)) {
        if (m.contains("method") && m.contains("id")) {
          serverRequests.push_back(m["method"]);
          if (!answersServer) {
            held_.push_back(std::move(m));
            continue;
          }
          channel_.input += framed(answerTo(m).dump());
          answered = true;
        } else if (m.contains("method")) {
          if (m["method"] == "textDocument/publishDiagnostics")
            diagnostics[m["params"]["uri"]] = m["params"]["diagnostics"];
          notifications.push_back(std::move(m));
        } else {
          const std::string id = m["id"].dump();
          responses_[id] = std::move(m);
        }
      }
      if (!answered) return;
    }
    ADD_FAILURE() << "the server keeps asking";
  }

  json answerTo(const json& m) const {
    json result = nullptr;
    if (m["method"] == "workspace/configuration") {
      result = json::array();
      for (size_t k = 0; k < m["params"]["items"].size(); ++k)
        result.push_back(k < configuration.size() ? configuration[k] : json(nullptr));
    }
    return json{{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", result}};
  }

  std::vector<json> held_;
  MemoryChannel channel_;
  Server server_;
  std::map<std::string, json> responses_;
  int nextId_ = 1;
  int64_t version_ = 0;
};

}  // namespace asm180::lsp::test
