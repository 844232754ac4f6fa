/*
 * Serves one client over a byte channel with JSON-RPC messages, from initialize to exit. run()
 * alternates between pump(), which answers waiting messages, lets the workspace work and publishes
 * what changed until nothing is left to do, and a blocking read of the next message. handle()
 * checks a message's form, settles responses to the server's own requests, then picks the code for
 * its method by name; Answers and MacroViews turn a Run of the workspace into the result, and
 * exceptions become error replies. Server::State is shared by all these steps: its phase decides
 * which methods are accepted, and pump() starts no work before the client has sent initialized and
 * an open question for the settings is answered.
 */
#include "lsp/server.h"

#include <exception>
#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "lsp/answers.h"
#include "lsp/macro_views.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;

// The error codes of JSON-RPC and of the protocol.
constexpr int kParseError = -32700;
// Besides malformed messages, this code answers a second initialize and requests that come after
// shutdown.
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
// The code that invalid() throws, so a parameter that is missing or of the wrong type ends here.
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
// For well-formed requests that cannot be served: a document whose URI gives no path, a rename
// without a run, or a refused rename.
constexpr int kRequestFailed = -32803;
constexpr int kRequestCancelled = -32800;

// No message of the protocol nests deeper; a deeper one is refused before it is read.
constexpr int kDepthMax = 128;
// At most this many messages are taken in before the first of them is answered.
constexpr size_t kBatchMax = 1000;

// Thrown by the parameter readers and the request handlers, and turned into an error reply by
// handle(). It does not derive from std::exception, so each place that must stop it needs a catch
// clause of its own.
struct ProtocolError {
  int code;
  std::string message;
};

// Being noreturn, it lets the readers below use the value right after their check without an else
// branch.
[[noreturn]] void invalid(const std::string& what) {
  throw ProtocolError{kInvalidParams, what};
}

// The result refers into `object`, so the object has to outlive it; don't pass a temporary and
// keep the reference.
const json& member(const json& object, const char* name) {
  if (!object.is_object()) invalid("expected an object with '" + std::string(name) + "'");
  auto it = object.find(name);
  if (it == object.end()) invalid("'" + std::string(name) + "' is missing");
  return *it;
}

std::string stringMember(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_string()) invalid("'" + std::string(name) + "' must be a string");
  return value.get<std::string>();
}

// Takes integers from 0, also when the parser stored them as signed; -1, 2.5 and "3" are refused.
uint32_t unsignedMember(const json& object, const char* name) {
  const json& value = member(object, name);
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0))
    invalid("'" + std::string(name) + "' must be a number from 0");
  const uint64_t n = value.get<uint64_t>();
  // Too large a number is clamped instead of wrapped: 4294967296 becomes 4294967295, where a plain
  // cast would give 0 and move a position to the start.
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

Position positionOf(const json& value) {
  return Position{unsignedMember(value, "line"), unsignedMember(value, "character")};
}

// Only the form is checked here; that the start does not come after the end is not.
Range rangeOf(const json& value) {
  return Range{positionOf(member(value, "start")), positionOf(member(value, "end"))};
}

// The nesting depth of a JSON text, strings passed over.
int depthOf(std::string_view text) {
  // Counts brackets without parsing: {"a":[1]} gives 2, and {"a":"[["} gives 1 because the
  // brackets stand in a string.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (inString) {
      // A backslash passes over the character after it, so that an escaped quote does not end the
      // string.
      if (c == '\\')
        ++k;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Reads a list setting in either of its two forms, a string or an array. Any other type gives an
// empty list, and array items that are not strings are dropped.
std::vector<std::string> stringsOf(const json& value) {
  std::vector<std::string> strings;
  if (value.is_string()) {
    // One string of arguments is split at its blanks, as a shell would without quotes.
    const std::string text = value.get<std::string>();
    size_t k = 0;
    // Runs of blanks and tabs separate items and make no empty ones: "-a  b " gives "-a" and "b".
    // Quotes have no meaning here, so an item with a blank in it needs the array form.
    while (k < text.size()) {
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      size_t end = k;
      while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
      if (end > k) strings.push_back(text.substr(k, end - k));
      k = end;
    }
  } else if (value.is_array()) {
    for (const json& item : value)
      if (item.is_string()) strings.push_back(item.get<std::string>());
  }
  return strings;
}

// The settings of section "asm180"; nothing when the value holds none.
std::optional<ProjectSettings> settingsOf(const json& value) {
  if (!value.is_object()) return std::nullopt;
  // Clients send either the whole settings object or the content of the section alone. With
  // {"asm180": {...}} the function descends into the section; otherwise the object itself is read
  // as the section.
  if (auto nested = value.find("asm180"); nested != value.end() && nested->is_object())
    return settingsOf(*nested);
  ProjectSettings settings;
  // A key that is present counts even when its list is empty. {"arguments": []} gives settings
  // with no arguments, while {} gives nullopt, on which the callers leave the workspace's settings
  // as they are.
  bool any = false;
  if (auto it = value.find("arguments"); it != value.end()) {
    settings.arguments = stringsOf(*it);
    any = true;
  }
  if (auto it = value.find("mainFiles"); it != value.end()) {
    settings.mainFiles = stringsOf(*it);
    any = true;
  }
  if (!any) return std::nullopt;
  return settings;
}

// Follows the path of names down from `object` and is true only when it ends at a boolean true. A
// missing step, a step through something that is not an object, or a value of another type counts
// as false, so capabilities that a client leaves out read as not supported.
bool flag(const json& object, std::initializer_list<const char*> path) {
  const json* at = &object;
  for (const char* name : path) {
    if (!at->is_object()) return false;
    auto it = at->find(name);
    if (it == at->end()) return false;
    at = &*it;
  }
  return at->is_boolean() && at->get<bool>();
}

// Walks as flag() does, but looks for an integer in the list at the end of the path; no list there
// means false.
bool listHoldsNumber(const json& object, std::initializer_list<const char*> path, int value) {
  const json* at = &object;
  for (const char* name : path) {
    if (!at->is_object()) return false;
    auto it = at->find(name);
    if (it == at->end()) return false;
    at = &*it;
  }
  if (!at->is_array()) return false;
  for (const json& item : *at)
    if (item.is_number_integer() && item.get<int64_t>() == value) return true;
  return false;
}

// The same walk for a list of strings, as the capabilities name encodings and formats.
bool listHolds(const json& object, std::initializer_list<const char*> path,
               std::string_view value) {
  const json* at = &object;
  for (const char* name : path) {
    if (!at->is_object()) return false;
    auto it = at->find(name);
    if (it == at->end()) return false;
    at = &*it;
  }
  if (!at->is_array()) return false;
  for (const json& item : *at)
    if (item.is_string() && item.get<std::string>() == value) return true;
  return false;
}

// Writes compact JSON. Bytes that are not valid UTF-8 become the replacement character, where the
// default handler would throw; texts taken from source files may hold such bytes. The result also
// serves as a key: ids are compared by it, and so are diagnostics with those sent before.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Everything the server remembers between messages. The capability flags are set once, by
// initialize, and keep their defaults when the client does not mention them.
struct Server::State {
  State(host::FileSystem& disk, std::string version)
      : workspace(disk), version(std::move(version)) {}

  // Moves forward only: initialize leads to Running and shutdown to ShutDown, with no way back.
  enum class Phase { Uninitialized, Running, ShutDown };
  Workspace workspace;
  std::string version;
  Phase phase = Phase::Uninitialized;
  // UTF-16 is what the protocol assumes when nothing is negotiated; initialize changes it to UTF-8
  // if the client offers that. Every position read or written afterwards depends on it.
  Encoding encoding = Encoding::Utf16;
  bool markdown = false;
  bool hierarchicalSymbols = false;
  // The client answers workspace/configuration. Changed settings are then asked for, and those
  // that come inside didChangeConfiguration are not read.
  bool pullsConfiguration = false;
  bool watchesFiles = false;
  Presentation presentation;
  // The client asks again for its inlay hints and code lenses when told that they changed: a
  // run made without a question may change those of any file.
  bool refreshesInlayHints = false;
  bool refreshesCodeLenses = false;
  // Set when the workspace's work reports a change and cleared by pump() once it is idle, so that
  // a series of runs leads to one refresh.
  bool viewsChanged = false;
  // Keeps the order in which askConfiguration() asks for the folders: the answer's item k belongs
  // to entry k - 1 here.
  std::vector<std::string> folderUris;
  // Runs wait for the client's word that it is initialized, and for the settings once they
  // are asked for.
  bool initialized = false;
  bool configurationPending = false;
  // The settings changed again while they were being asked for: they are asked for once more
  // when the answer comes, so that one question at most is open.
  bool askAgain = false;
  // Ids for requests that go to the client. They are numbered apart from the client's own ids,
  // which may have the same values.
  int64_t nextRequest = 1;
  std::map<int64_t, std::string> pending;        // our requests to the client, by id: their methods
  std::map<std::string, std::string> published;  // the diagnostics last sent, by file
  std::set<std::string> deferred;                // files whose runs were stale at the last look
  bool sendsInactive = false;                    // the client takes textDocument/inactiveRegions
  // The regions last sent, as JSON text. The entry is dropped when the document is no longer open,
  // so a reopened one is compared with nothing sent.
  std::map<std::string, std::string> inactiveSent;  // by file
};

Server::Server(host::ByteChannel& channel, host::FileSystem& disk, std::string version)
    : channel_(channel),
      reader_(channel),
      state_(std::make_unique<State>(disk, std::move(version))) {}

// Defined here, where State is a complete type, because the unique_ptr must be able to delete it.
Server::~Server() = default;

// Every outgoing message passes through here. A failed write sets ended_, which the loops of
// run(), pump() and publish() look at, so callers need not check the result to stop in time.
bool Server::send(const std::string& body) {
  if (!writeMessage(channel_, body)) {
    // The client is gone: nothing more can be said to it.
    ended_ = true;
    return false;
  }
  return true;
}

// Reads a message and recovers from a length that was announced too large, in which case the body
// has swallowed the start of the next message's header.
Message Server::nextMessage() {
  Message m = reader_.next();
  if (m.kind != Message::Kind::Body) return m;
  constexpr std::string_view kLengthText = "Content-Length:";
  const size_t at = m.body.find(kLengthText);
  // A header text inside the body is a sign of this only if the body is no valid JSON: a document
  // that merely mentions "Content-Length:" parses and stays whole.
  if (at != std::string::npos && at > 0 && !json::accept(m.body)) {
    // With a body of 30 bytes announced as 50, the 20 bytes "Content-Length: 40" and its line end
    // come along: the text is found at 30, those 20 bytes go back to the reader, and the body is
    // cut to 30. The next read then starts at a proper header.
    reader_.giveBack(std::string_view(m.body).substr(at));
    m.body.resize(at);
  }
  return m;
}

int Server::run() {
  while (!ended_) {
    // All that can be done without waiting is done first, since the read below blocks until the
    // client sends something.
    pump();
    if (ended_) break;
    Message m = nextMessage();
    if (m.kind == Message::Kind::End) break;
    // A message read alone has no later ones to look through, so nothing counts as cancelled.
    std::set<std::string> none;
    if (m.kind == Message::Kind::Broken)
      send(dump(json{{"jsonrpc", "2.0"},
                     {"id", nullptr},
                     {"error", {{"code", kParseError}, {"message", m.problem}}}}));
    else
      handle(m.body, none);
  }
  return status_;
}

// Waiting messages come first, then one piece of work at a time with another look at the messages
// after each, so that a long queue of runs does not hold up a question for longer than the piece
// in progress. Returns when neither is left, or when the session has ended.
void Server::pump() {
  while (!ended_) {
    if (reader_.messageWaiting()) {
      std::vector<Message> batch;
      while (batch.size() < kBatchMax && reader_.messageWaiting()) batch.push_back(nextMessage());
      // A request cancelled by a later message of the batch is answered as cancelled.
      std::set<std::string> cancelled;
      for (const Message& m : batch) {
        // The text search is a cheap filter that spares most messages a second parsing; the depth
        // limit applies here as well because this parse comes before the check in handle().
        if (m.kind != Message::Kind::Body || m.body.find("$/cancelRequest") == std::string::npos ||
            depthOf(m.body) > kDepthMax)
          continue;
        const json j = json::parse(m.body, nullptr, false);
        // The id is kept in its JSON form, so the number 7 and the string "7" remain different
        // requests.
        if (j.is_object() && j.value("method", "") == "$/cancelRequest")
          if (auto p = j.find("params"); p != j.end() && p->is_object())
            if (auto id = p->find("id"); id != p->end()) cancelled.insert(dump(*id));
      }
      for (Message& m : batch) {
        // An exit or a failed write in the middle of the batch drops the messages behind it.
        if (ended_) return;
        // The end of the input takes its turn in the batch, so the messages read before it have
        // been handled by now.
        if (m.kind == Message::Kind::End) {
          ended_ = true;
          return;
        }
        if (m.kind == Message::Kind::Broken)
          send(dump(json{{"jsonrpc", "2.0"},
                         {"id", nullptr},
                         {"error", {{"code", kParseError}, {"message", m.problem}}}}));
        else
          handle(m.body, cancelled);
      }
      // New messages may have come in while these were answered; they are looked for before any
      // work starts.
      continue;
    }
    State& st = *state_;
    // A run started before the settings arrive would use the wrong arguments and would have to be
    // made again, hence the two waiting conditions.
    if (st.phase == State::Phase::Running && st.initialized && !st.configurationPending &&
        st.workspace.hasWork()) {
      try {
        if (st.workspace.work()) st.viewsChanged = true;
      } catch (const std::exception&) {
        // A run ends in its result; what fails here is the reading of a text, and the next
        // question reads it again.
      }
      // Publishing after each piece of work shows the first results while others are still to
      // come.
      publish();
      continue;
    }
    // Needed also when no work was done: answering a message can change files too, and deferred
    // ones get another look here.
    publish();
    if (st.viewsChanged && !ended_) {
      // Cleared before the requests go out. The client's answers arrive as ordinary messages and
      // do not set it again by themselves.
      st.viewsChanged = false;
      refreshViews(true);
    }
    return;
  }
}

// Sends the diagnostics of the files that changed since the last call, together with those put off
// then. A file whose diagnostics read the same as those last sent is passed over.
void Server::publish() {
  State& st = *state_;
  if (st.phase != State::Phase::Running || !st.initialized) return;
  std::set<std::string> files = st.workspace.takeChangedFiles();
  // The deferred files are merged and the set is emptied before the loop, which puts back those
  // that still have to wait.
  files.insert(st.deferred.begin(), st.deferred.end());
  st.deferred.clear();
  const std::vector<const Run*> runs = st.workspace.publishingRuns();
  Answers answers(st.workspace, st.encoding, st.markdown, st.presentation);
  for (const std::string& path : files) {
    // A file that a stale run reads waits for that run, so that its places fit its text.
    bool stale = false;
    // Being named in a stale run's diagnostics is enough to make a file wait, even if that run is
    // not listed as reading it.
    for (const auto& project : st.workspace.projects())
      for (const auto& [main, run] : project->runs)
        if (run->publishes() && run->stale &&
            (main == path || run->read.count(path) > 0 || run->diagnosed.count(path) > 0))
          stale = true;
    if (stale) {
      st.deferred.insert(path);
      continue;
    }
    // Has its own record of what was sent, so it goes out whether or not the diagnostics below
    // turn out unchanged.
    publishInactive(path);
    if (ended_) return;
    json diagnostics;
    try {
      diagnostics = answers.diagnostics(path, runs);
    } catch (const std::exception&) {
      continue;
    }
    const std::string text = dump(diagnostics);
    const Document* document = st.workspace.document(path);
    auto it = st.published.find(path);
    // Without an entry the client is taken to show none, so an empty list is the same as before
    // and anything else is new.
    const bool same = it != st.published.end() ? it->second == text : diagnostics.empty();
    // An open document hears of its diagnostics once at least, none too.
    if (same && (document == nullptr || it != st.published.end())) continue;
    json params{{"uri", st.workspace.uriOf(path)}, {"diagnostics", std::move(diagnostics)}};
    // The version tells the client which state of the text the places belong to; a file that is
    // not open has none.
    if (document != nullptr) params["version"] = document->version;
    if (!send(dump(json{{"jsonrpc", "2.0"},
                        {"method", "textDocument/publishDiagnostics"},
                        {"params", std::move(params)}})))
      return;
    // An empty list for a file that is not open needs no entry, since a missing entry means the
    // same. For an open one "[]" is stored, or it would be sent again each time.
    if (text == "[]" && document == nullptr)
      st.published.erase(path);
    else
      st.published[path] = text;
  }
  // A closed document's empty entry goes with it.
  for (auto it = st.published.begin(); it != st.published.end();)
    it = it->second == "[]" && st.workspace.document(it->first) == nullptr ? st.published.erase(it)
                                                                           : std::next(it);
}

// Tells the client which regions the macro phase left out of an open document, if it takes that
// notification and they differ from those last sent.
void Server::publishInactive(const std::string& path) {
  State& st = *state_;
  const Document* document = st.workspace.document(path);
  if (!st.sendsInactive || document == nullptr) {
    st.inactiveSent.erase(path);
    return;
  }
  // The run that answers for the file, as it stands: publishing makes no run.
  const Run* run = nullptr;
  // Takes the first run that reads the file, but lets a Main run replace an Alone one: a file
  // included by a main file shows what that main file's run left out.
  for (const Run* r : st.workspace.publishingRuns())
    if ((r->main == path || r->read.count(path) > 0) &&
        (run == nullptr || (run->role == Role::Alone && r->role == Role::Main)))
      run = r;
  // Nothing is sent for a stale run, whose places may not fit the text any more; the client keeps
  // what it has.
  if (run == nullptr || run->stale) return;
  json regions = json::array();
  try {
    regions = MacroViews(st.workspace, st.encoding).inactiveRegions(*run, path);
  } catch (const std::exception&) {
    return;
  }
  std::string text = dump(regions);
  auto it = st.inactiveSent.find(path);
  // As with diagnostics, a file without an entry counts as having none, so a first empty list is
  // not sent.
  if (it != st.inactiveSent.end() ? it->second == text : text == "[]") return;
  st.inactiveSent[path] = text;
  send(dump(json{{"jsonrpc", "2.0"},
                 {"method", "textDocument/inactiveRegions"},
                 {"params",
                  {{"textDocument", {{"uri", document->uri}, {"version", document->version}}},
                   {"regions", std::move(regions)}}}}));
}

// Does not wait for the answer: it comes later as a message of its own, and handle() finds the
// method again through the number in `pending`. Null params are left out of the request.
void Server::requestToClient(const std::string& method, const nlohmann::json& params) {
  State& st = *state_;
  const int64_t number = st.nextRequest++;
  st.pending[number] = method;
  json request{{"jsonrpc", "2.0"}, {"id", number}, {"method", method}};
  if (!params.is_null()) request["params"] = params;
  send(dump(request));
}

// Asks the client to fetch hints, and lenses if `codeLenses` is true, once more. Each request goes
// only to a client that announced support for it, and the one for hints only while some kind of
// hint is switched on.
void Server::refreshViews(bool codeLenses) {
  State& st = *state_;
  const Presentation& p = st.presentation;
  if (st.refreshesInlayHints && (p.addressHints || p.stateHints || p.routineHints))
    requestToClient("workspace/inlayHint/refresh", nullptr);
  if (codeLenses && st.refreshesCodeLenses) requestToClient("workspace/codeLens/refresh", nullptr);
}

// The new settings are read on top of the present ones, and the two states are then compared. A
// change of timing matters only while the state hints are shown; code lenses are not refreshed
// from here.
void Server::setPresentation(const nlohmann::json& settings) {
  State& st = *state_;
  const Presentation before = st.presentation;
  st.presentation = presentationOf(settings, before);
  if (st.presentation.addressHints != before.addressHints ||
      st.presentation.stateHints != before.stateHints ||
      st.presentation.routineHints != before.routineHints ||
      (st.presentation.timing != before.timing && st.presentation.stateHints))
    refreshViews(false);
}

void Server::askConfiguration() {
  State& st = *state_;
  if (st.configurationPending) {
    st.askAgain = true;
    return;
  }
  // The first item has no scope and gives the common settings; one item for each folder follows.
  // With two folders three items are asked for, and the answer has to be read in that order.
  json items = json::array({json{{"section", "asm180"}}});
  for (const std::string& uri : st.folderUris)
    items.push_back(json{{"scopeUri", uri}, {"section", "asm180"}});
  // From here until the response is handled, pump() starts no work.
  st.configurationPending = true;
  requestToClient("workspace/configuration", json{{"items", std::move(items)}});
}

// Takes one message through fixed stages: form, response, cancellation, phase, method. `cancelled`
// holds the ids that later messages of the same batch cancel. A notification gets no reply even
// when it fails, which is why `hasId` is asked before most errors are sent.
void Server::handle(const std::string& body, std::set<std::string>& cancelled) {
  State& st = *state_;
  auto reply = [&](const json& id, json result) {
    send(dump(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
  };
  auto fail = [&](const json& id, int code, const std::string& message) {
    send(dump(
        json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
  };
  // Checked on the raw text, before a tree of that depth is built. The id is not known yet, so the
  // error carries null.
  if (depthOf(body) > kDepthMax) {
    fail(nullptr, kInvalidRequest, "the message nests deeper than " + std::to_string(kDepthMax));
    return;
  }
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    fail(nullptr, kParseError, "the message is no JSON text");
    return;
  }
  if (!message.is_object()) {
    fail(nullptr, kInvalidRequest, "a message is a JSON object");
    return;
  }
  json id = nullptr;
  const auto idIt = message.find("id");
  const bool hasId = idIt != message.end();
  if (hasId) {
    // A null id or a fraction is refused here, also on a response. After this point `id` holds
    // either a usable id or, for a notification, null.
    if (!idIt->is_string() && !idIt->is_number_integer()) {
      fail(nullptr, kInvalidRequest, "an id is a number or a string");
      return;
    }
    id = *idIt;
  }
  const auto methodIt = message.find("method");
  const bool response =
      methodIt == message.end() && hasId && (message.contains("result") || message.contains("error"));
  // A response is never answered, lest the client take the answer for one to its own request.
  if (!response && message.value("jsonrpc", json()) != "2.0") {
    fail(id, kInvalidRequest, "'jsonrpc' must be \"2.0\"");
    return;
  }
  if (methodIt == message.end()) {
    if (!response) {
      fail(id, kInvalidRequest,
           "a message without a method is a response, with a result or an error");
      return;
    }
    // A response to a request of ours.
    if (!idIt->is_number_integer()) return;
    // An unknown number is ignored, and a known one is removed at once, so a repeated response has
    // no effect.
    auto it = st.pending.find(idIt->get<int64_t>());
    if (it == st.pending.end()) return;
    const std::string method = it->second;
    st.pending.erase(it);
    if (method == "workspace/configuration") {
      // Cleared for an error response as well; otherwise runs would wait forever for a client that
      // cannot tell its settings.
      st.configurationPending = false;
      if (st.askAgain) {
        // A later change: its answer is the one that counts.
        st.askAgain = false;
        askConfiguration();
        return;
      }
      const auto result = message.find("result");
      if (result != message.end() && result->is_array()) {
        const json& items = *result;
        if (!items.empty()) setPresentation(items[0]);
        if (!items.empty())
          if (std::optional<ProjectSettings> s = settingsOf(items[0]))
            st.workspace.setSettings("", *s);
        // Item 0 was the common one, so item 1 belongs to folderUris[0]. The second bound guards
        // against an answer with more items than were asked for.
        for (size_t k = 1; k < items.size() && k <= st.folderUris.size(); ++k)
          if (std::optional<ProjectSettings> s = settingsOf(items[k]))
            if (std::optional<std::string> root = pathOfUri(st.folderUris[k - 1]))
              st.workspace.setSettings(*root, *s);
      }
    }
    return;
  }
  if (!methodIt->is_string()) {
    fail(id, kInvalidRequest, "'method' must be a string");
    return;
  }
  const std::string method = methodIt->get<std::string>();
  const auto paramsIt = message.find("params");
  const json noParams = json::object();
  // Null parameters are no parameters, as clients send them for shutdown and exit.
  const bool hasParams = paramsIt != message.end() && !paramsIt->is_null();
  if (hasParams && !paramsIt->is_object() && !paramsIt->is_array()) {
    if (hasId) fail(id, kInvalidRequest, "'params' must be an object or an array");
    return;
  }
  const json& params = hasParams ? *paramsIt : noParams;

  if (hasId && cancelled.count(dump(id)) > 0) {
    // Removed so that a later request of the batch with the same id is not answered as cancelled
    // too.
    cancelled.erase(dump(id));
    fail(id, kRequestCancelled, "the request was cancelled");
    return;
  }
  if (method == "exit") {
    // Accepted in every phase, hence its place before the phase checks. The status is 0 only after
    // a shutdown, as the protocol asks.
    status_ = st.phase == State::Phase::ShutDown ? 0 : 1;
    ended_ = true;
    return;
  }
  if (st.phase == State::Phase::Uninitialized && method != "initialize") {
    if (hasId) fail(id, kServerNotInitialized, "the server is not initialized yet");
    return;
  }
  if (st.phase == State::Phase::ShutDown) {
    if (hasId) fail(id, kInvalidRequest, "the server is shut down");
    return;
  }

  // For methods that need a document the server can serve. A URI that gives no path throws, which
  // answers a request with an error and drops a notification.
  auto pathOf = [&](const json& p) {
    const std::string uri = stringMember(member(p, "textDocument"), "uri");
    std::optional<std::string> path = pathOfUri(uri);
    if (!path) throw ProtocolError{kRequestFailed, "only file: documents are served, not " + uri};
    return *path;
  };
  // Runs the code of a request and turns whatever it throws into an error reply, so that one
  // failed question does not end the server. A request method sent without an id is not run at
  // all, since nobody could receive its result.
  auto guarded = [&](const std::function<void()>& answer) {
    if (!hasId) return;
    try {
      answer();
    } catch (const ProtocolError& e) {
      fail(id, e.code, e.message);
    } catch (const std::bad_alloc&) {
      fail(id, kInternalError, "out of memory");
    } catch (const std::exception& e) {
      fail(id, kInternalError, std::string("internal error: ") + e.what());
    }
  };
  auto request = [&](const std::function<json()>& answer) {
    guarded([&] { reply(id, answer()); });
  };
  // An answer that its function writes as JSON text after the start of the message.
  auto requestText = [&](const std::function<void(std::string&)>& answer) {
    guarded([&] {
      // The text is built completely before it is sent. If `answer` throws halfway, the partial
      // text is dropped and guarded() sends an error in its place. This way large results need no
      // JSON tree.
      std::string message = "{\"jsonrpc\":\"2.0\",\"id\":" + dump(id) + ",\"result\":";
      answer(message);
      send(message += '}');
    });
  };
  // Made anew for each question, so that it takes the encoding and the presentation as they are at
  // that moment.
  auto answers = [&] { return Answers(st.workspace, st.encoding, st.markdown, st.presentation); };
  // A question at a position of a document: its answer from the run that reads the document,
  // null when none does.
  auto atPosition = [&](const std::function<json(const Run&, const std::string&, Position)>& ask) {
    request([&]() -> json {
      // The parameters are read before the run is looked up, so a malformed request fails without
      // causing any work.
      const std::string path = pathOf(params);
      const Position at = positionOf(member(params, "position"));
      const Run* run = st.workspace.runFor(path);
      return run != nullptr ? ask(*run, path, at) : json(nullptr);
    });
  };

  try {
    if (method == "initialize") {
      if (!hasId) return;
      if (st.phase != State::Phase::Uninitialized) {
        fail(id, kInvalidRequest, "the server is initialized already");
        return;
      }
      if (!params.is_object()) {
        fail(id, kInvalidParams, "'params' must be an object");
        return;
      }
      const json& capabilities =
          params.contains("capabilities") ? params["capabilities"] : noParams;
      // If UTF-8 is not in the client's list, or there is no list, the default UTF-16 stays.
      if (listHolds(capabilities, {"general", "positionEncodings"}, "utf-8"))
        st.encoding = Encoding::Utf8;
      st.markdown = listHolds(capabilities, {"textDocument", "hover", "contentFormat"}, "markdown");
      st.hierarchicalSymbols = flag(
          capabilities, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
      st.pullsConfiguration = flag(capabilities, {"workspace", "configuration"});
      st.watchesFiles =
          flag(capabilities, {"workspace", "didChangeWatchedFiles", "dynamicRegistration"});
      st.sendsInactive =
          flag(capabilities, {"textDocument", "inactiveRegionsCapabilities", "inactiveRegions"});
      st.refreshesInlayHints = flag(capabilities, {"workspace", "inlayHint", "refreshSupport"});
      st.refreshesCodeLenses = flag(capabilities, {"workspace", "codeLens", "refreshSupport"});
      // Tag 1 is "unnecessary" in the protocol, which editors show as faded text.
      st.presentation.unusedTags = listHoldsNumber(
          capabilities, {"textDocument", "publishDiagnostics", "tagSupport", "valueSet"}, 1);
      // Three sources in order of preference: workspaceFolders, then rootUri, then rootPath, which
      // is a plain path and must be absolute. The later ones count only if no folder gave a usable
      // path.
      std::vector<std::string> roots;
      if (auto folders = params.find("workspaceFolders");
          folders != params.end() && folders->is_array()) {
        for (const json& folder : *folders)
          if (folder.is_object() && folder.contains("uri") && folder["uri"].is_string())
            if (std::optional<std::string> root = pathOfUri(folder["uri"].get<std::string>())) {
              // Both lists grow together, so a folder whose URI gives no path is missing from both
              // and their entries keep matching.
              roots.push_back(*root);
              st.folderUris.push_back(folder["uri"].get<std::string>());
            }
      }
      if (roots.empty()) {
        std::optional<std::string> root;
        if (auto uri = params.find("rootUri"); uri != params.end() && uri->is_string())
          root = pathOfUri(uri->get<std::string>());
        else if (auto path = params.find("rootPath"); path != params.end() && path->is_string() &&
                                                      isAbsolutePath(path->get<std::string>()))
          root = normalPath(path->get<std::string>());
        if (root) {
          roots.push_back(*root);
          st.folderUris.push_back(uriOfPath(*root));
        }
      }
      if (auto options = params.find("initializationOptions"); options != params.end()) {
        st.presentation = presentationOf(*options, st.presentation);
        if (std::optional<ProjectSettings> s = settingsOf(*options))
          st.workspace.setSettings("", *s);
      }
      st.workspace.setFolders(roots);
      // Set before the reply goes out; the messages that follow in the same batch are already
      // accepted.
      st.phase = State::Phase::Running;
      // What is announced here has to agree with the methods handled below. Change kind 2 means
      // that edits come as ranges, which didChange applies, and the position encoding must be the
      // one chosen above, or client and server would count columns differently.
      json capabilitiesOut{
          {"positionEncoding", st.encoding == Encoding::Utf8 ? "utf-8" : "utf-16"},
          {"textDocumentSync",
           {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
          {"hoverProvider", true},
          {"definitionProvider", true},
          {"referencesProvider", true},
          {"documentHighlightProvider", true},
          {"renameProvider", {{"prepareProvider", true}}},
          {"documentSymbolProvider", true},
          {"workspaceSymbolProvider", true},
          {"completionProvider", {{"triggerCharacters", {".", "(", "/"}}}},
          {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
          {"documentLinkProvider", {{"resolveProvider", false}}},
          {"semanticTokensProvider",
           {{"legend", semanticTokensLegend()}, {"full", true}, {"range", true}}},
          {"inactiveRegionsProvider", st.sendsInactive},
          {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
          {"callHierarchyProvider", true},
          {"foldingRangeProvider", true},
          {"inlayHintProvider", {{"resolveProvider", false}}},
          {"codeLensProvider", {{"resolveProvider", false}}},
          {"executeCommandProvider", {{"commands", {"asm180.unusedDefinitions"}}}},
      };
      reply(id, json{{"capabilities", std::move(capabilitiesOut)},
                     {"serverInfo", {{"name", "asm180"}, {"version", st.version}}}});
      return;
    }
    if (method == "initialized") {
      if (st.initialized) return;
      // The question for the settings follows within the same call, so pump() gets no chance to
      // start work between the two.
      st.initialized = true;
      if (st.pullsConfiguration) askConfiguration();
      if (st.watchesFiles)
        requestToClient(
            "client/registerCapability",
            json{{"registrations",
                  json::array(
                      {json{{"id", "asm180-files"},
                            {"method", "workspace/didChangeWatchedFiles"},
                            {"registerOptions",
                             {{"watchers", json::array({json{{"globPattern", "**/*"}}})}}}}})}});
      return;
    }
    if (method == "shutdown") {
      // Ends work and publishing too, because both ask for the phase Running.
      st.phase = State::Phase::ShutDown;
      if (hasId) reply(id, nullptr);
      return;
    }
    if (method == "textDocument/didOpen") {
      const json& document = member(params, "textDocument");
      const std::string uri = stringMember(document, "uri");
      const std::string text = stringMember(document, "text");
      const json& version = member(document, "version");
      if (!version.is_number_integer()) invalid("'version' must be a number");
      // Unlike the methods that use pathOf(), an open of a document without a file path is passed
      // over silently.
      if (std::optional<std::string> path = pathOfUri(uri))
        st.workspace.open(*path, uri, text, version.get<int64_t>());
      return;
    }
    if (method == "textDocument/didChange") {
      const std::string path = pathOf(params);
      const json& changes = member(params, "contentChanges");
      if (!changes.is_array()) invalid("'contentChanges' must be an array");
      const Document* document = st.workspace.document(path);
      // Edits are relative to a text the server must already have; for a document that is not open
      // there is nothing to apply them to.
      if (document == nullptr) return;
      std::shared_ptr<const Text> text = document->text;
      // Each change applies to the result of the one before: on "ab", an insert of "x" at column 0
      // followed by a removal of columns 0 to 1 gives "ab" again. A change without a range
      // replaces the whole text. The document is touched only after the loop, so a malformed
      // change in the list leaves it as it was.
      for (const json& change : changes) {
        std::optional<Range> range;
        if (change.is_object() && change.contains("range")) range = rangeOf(change["range"]);
        text = std::make_shared<const Text>(
            editedText(*text, range, stringMember(change, "text"), st.encoding));
      }
      const json& version = member(member(params, "textDocument"), "version");
      // The version has to be present, but may be null, as the protocol has allowed; it then
      // counts as 0.
      st.workspace.change(path, text->bytes(),
                          version.is_number_integer() ? version.get<int64_t>() : 0);
      return;
    }
    if (method == "textDocument/didClose") {
      st.workspace.close(pathOf(params));
      return;
    }
    if (method == "textDocument/didSave") return;
    if (method == "workspace/didChangeWatchedFiles") {
      const json& changes = member(params, "changes");
      if (!changes.is_array()) invalid("'changes' must be an array");
      for (const json& change : changes) {
        const std::optional<std::string> path = pathOfUri(stringMember(change, "uri"));
        const uint32_t type = unsignedMember(change, "type");
        // Type 2 is a change of content; 1 and 3 are creation and deletion. The flag is thus true
        // when the set of files changed, not just the text of one.
        if (path) st.workspace.fileChanged(*path, type != 2);
      }
      return;
    }
    if (method == "workspace/didChangeConfiguration") {
      // A client that can be asked often sends no useful settings here; the notification is then
      // merely the signal to ask.
      if (st.pullsConfiguration) {
        askConfiguration();
      } else if (params.contains("settings")) {
        setPresentation(params["settings"]);
        if (std::optional<ProjectSettings> s = settingsOf(params["settings"]))
          st.workspace.setSettings("", *s);
      }
      return;
    }
    if (method == "textDocument/hover") {
      atPosition([&](const Run& run, const std::string& path, Position at) {
        return answers().hover(run, path, at);
      });
      return;
    }
    if (method == "textDocument/definition") {
      atPosition([&](const Run& run, const std::string& path, Position at) {
        return answers().definition(run, path, at);
      });
      return;
    }
    if (method == "textDocument/references") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Position at = positionOf(member(params, "position"));
        // Left out, it reads as false, and the definitions are not wanted in the list.
        const bool withDefinitions = flag(params, {"context", "includeDeclaration"});
        const Run* run = st.workspace.runFor(path);
        if (run == nullptr) return json::array();
        const std::vector<const Run*> runs = st.workspace.freshRuns();
        return answers().references(runs, *run, path, at, withDefinitions);
      });
      return;
    }
    if (method == "textDocument/documentHighlight") {
      atPosition([&](const Run& run, const std::string& path, Position at) {
        return answers().highlights(run, path, at);
      });
      return;
    }
    if (method == "textDocument/prepareRename" || method == "textDocument/rename") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Position at = positionOf(member(params, "position"));
        const Run* run = st.workspace.runFor(path);
        // An error rather than null, so that the user is told why nothing can be renamed.
        if (run == nullptr)
          throw ProtocolError{kRequestFailed, "no run of the assembler reads this file"};
        const std::vector<const Run*> runs = st.workspace.freshRuns();
        Refusal refusal;
        json result =
            method == "textDocument/rename"
                ? answers().rename(runs, *run, path, at, stringMember(params, "newName"), refusal)
                : answers().prepareRename(runs, *run, path, at, refusal);
        // A refusal is reported through its message, and whatever result came with it is dropped.
        if (!refusal.message.empty()) throw ProtocolError{kRequestFailed, refusal.message};
        return result;
      });
      return;
    }
    if (method == "textDocument/documentSymbol") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        // The lookup only settles whether any run reads the file; the answer itself is drawn from
        // all the fresh runs.
        if (st.workspace.runFor(path) == nullptr) return json::array();
        return answers().documentSymbols(st.workspace.freshRuns(), path, st.hierarchicalSymbols);
      });
      return;
    }
    if (method == "workspace/symbol") {
      request([&]() -> json {
        const std::string query = stringMember(params, "query");
        return answers().workspaceSymbols(st.workspace.freshRuns(), query);
      });
      return;
    }
    if (method == "textDocument/completion") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Position at = positionOf(member(params, "position"));
        // The run may be null here: completion is asked all the same and has to cope without one.
        // Folding ranges and timing below are called in the same way.
        return answers().completion(st.workspace.runFor(path), path, at);
      });
      return;
    }
    if (method == "textDocument/signatureHelp") {
      atPosition([&](const Run& run, const std::string& path, Position at) {
        return answers().signatureHelp(run, path, at);
      });
      return;
    }
    if (method == "textDocument/documentLink") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Run* run = st.workspace.runFor(path);
        return run != nullptr ? answers().documentLinks(*run, path) : json::array();
      });
      return;
    }
    if (method == "textDocument/semanticTokens/full" ||
        method == "textDocument/semanticTokens/range") {
      requestText([&](std::string& out) {
        const std::string path = pathOf(params);
        // Stays empty for the full request, which tells semanticTokens() to cover the whole file.
        std::optional<Range> range;
        if (method == "textDocument/semanticTokens/range") range = rangeOf(member(params, "range"));
        const Run* run = st.workspace.runFor(path);
        if (run == nullptr)
          out += "{\"data\":[]}";
        else
          MacroViews(st.workspace, st.encoding).semanticTokens(*run, path, range, out);
      });
      return;
    }
    if (method == "asm180/expansion" || method == "asm180/listing") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Run* run = st.workspace.runFor(path);
        if (run == nullptr) return nullptr;
        MacroViews views(st.workspace, st.encoding);
        // The position is read only for an expansion, so a listing request need not carry one.
        return method == "asm180/listing"
                   ? views.listing(*run, path)
                   : views.expansion(*run, path, positionOf(member(params, "position")));
      });
      return;
    }
    if (method == "textDocument/codeAction") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Range range = rangeOf(member(params, "range"));
        if (st.workspace.runFor(path) == nullptr) return json::array();
        // The client's diagnostics are passed on so that each fix can name those it mends. Without
        // a context, or without diagnostics in it, the fixes are offered unattached.
        const json& context = params.contains("context") ? params["context"] : noParams;
        const json none = json::array();
        return answers().codeActions(
            st.workspace.freshRuns(), path, range,
            context.is_object() && context.contains("diagnostics") ? context["diagnostics"] : none);
      });
      return;
    }
    if (method == "textDocument/prepareCallHierarchy") {
      atPosition([&](const Run& run, const std::string& path, Position at) {
        return answers().prepareCallHierarchy(run, path, at);
      });
      return;
    }
    if (method == "callHierarchy/incomingCalls" || method == "callHierarchy/outgoingCalls") {
      request([&]() -> json {
        const json& item = member(params, "item");
        // The path comes from the item that the client hands back. One that gives no path leads to
        // an empty list here, not to an error as with pathOf().
        std::optional<std::string> path = pathOfUri(stringMember(item, "uri"));
        const Run* run = path ? st.workspace.runFor(*path) : nullptr;
        if (run == nullptr) return json::array();
        // Outgoing calls are taken from the file's own run, while callers are searched for in all
        // the fresh runs.
        if (method == "callHierarchy/outgoingCalls") return answers().outgoingCalls(*run, item);
        return answers().incomingCalls(st.workspace.freshRuns(), *run, item);
      });
      return;
    }
    if (method == "textDocument/foldingRange") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        return answers().foldingRanges(st.workspace.runFor(path), path);
      });
      return;
    }
    if (method == "asm180/timing") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        const Range range = rangeOf(member(params, "range"));
        return answers().timing(st.workspace.runFor(path), path, range);
      });
      return;
    }
    if (method == "textDocument/inlayHint") {
      requestText([&](std::string& out) {
        const std::string path = pathOf(params);
        const Range range = rangeOf(member(params, "range"));
        const Run* run = st.workspace.runFor(path);
        if (run != nullptr)
          answers().inlayHints(*run, path, range, out);
        else
          out += "[]";
      });
      return;
    }
    if (method == "textDocument/codeLens") {
      request([&]() -> json {
        const std::string path = pathOf(params);
        if (st.workspace.runFor(path) == nullptr) return json::array();
        return answers().codeLenses(st.workspace.freshRuns(), path);
      });
      return;
    }
    if (method == "workspace/executeCommand") {
      request([&]() -> json {
        const std::string command = stringMember(params, "command");
        // The name must match the one announced under executeCommandProvider; any other is
        // answered as an invalid parameter.
        if (command != "asm180.unusedDefinitions") invalid("no command " + command);
        return answers().unusedDefinitions(st.workspace.freshRuns());
      });
      return;
    }
    // Notifications the server does not take ($/setTrace, $/cancelRequest of a request already
    // answered, ...) are dropped, as the protocol lets it.
    if (hasId) fail(id, kMethodNotFound, "no method " + method);
  } catch (const ProtocolError& e) {
    // Reached mainly by notifications such as didOpen, which are handled outside guarded();
    // lacking an id, their errors are dropped and the server goes on.
    if (hasId) fail(id, e.code, e.message);
  } catch (const std::exception& e) {
    if (hasId) fail(id, kInternalError, std::string("internal error: ") + e.what());
  }
}

// Serves until the client exits or the channel ends, and returns the status for the process.
int runLanguageServer(std::string version) {
  Server server(host::standardChannel(), host::systemFileSystem(), std::move(version));
  return server.run();
}

}  // namespace asm180::lsp
