// The language server: `asm180 --lsp` speaks the Language Server Protocol 3.17 over standard
// input and output. It reads a message and answers it, one at a time; once no further message
// is waiting it assembles again what an edit changed and sends the diagnostics.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>

#include "host/host.h"
#include "lsp/transport.h"
#include "lsp/workspace.h"

namespace asm180::lsp {

class Server {
 public:
  // `version` is what the server tells the client of itself.
  Server(host::ByteChannel& channel, host::FileSystem& disk, std::string version);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves until exit or the end of the input; the exit status: 0 after shutdown and exit, 1
  // otherwise.
  int run();
  // Takes every message that is waiting and then does the work it left (runs, diagnostics)
  // while no further message waits. It never waits itself.
  void pump();
  bool ended() const { return ended_; }
  int status() const { return status_; }

 private:
  struct State;
  // The next message; a body that does not read as JSON gives back to the input the header
  // of the next message that a Content-Length too long took into it.
  Message nextMessage();
  void handle(const std::string& body, std::set<std::string>& cancelled);
  void publish();
  // textDocument/inactiveRegions of an open document, when they changed.
  void publishInactive(const std::string& path);
  // A request of the server's own to the client; the answer comes as a message like others.
  void requestToClient(const std::string& method, const nlohmann::json& params);
  // workspace/configuration, once at a time.
  void askConfiguration();
  // Tells the client to ask again for its inlay hints (when any are shown), and its code lenses.
  void refreshViews(bool codeLenses);
  // The settings of the answers' presentation; the inlay hints again when theirs changed.
  void setPresentation(const nlohmann::json& settings);
  bool send(const std::string& body);

  host::ByteChannel& channel_;
  MessageReader reader_;
  bool ended_ = false;
  int status_ = 1;
  std::unique_ptr<State> state_;
};

// `asm180 --lsp`: the server on standard input and output and the file system of the host.
int runLanguageServer(std::string version);

}  // namespace asm180::lsp
