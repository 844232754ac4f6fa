// The base protocol of the Language Server Protocol over a byte channel: each message is a
// header of "Name: value" lines ended by an empty line, with Content-Length among them, and
// then that many bytes of JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace asm180::lsp {

// The largest message taken in: the text of a 2,500,000-line source still fits. A longer one
// is read and dropped as it comes, never held.
constexpr size_t kMessageMax = size_t{64} << 20;
// The longest header: a few short lines in practice.
constexpr size_t kHeaderMax = 8192;

struct Message {
  enum class Kind {
    Body,    // the bytes of one message, not yet read as JSON
    Broken,  // a header that cannot be read, or a body over kMessageMax: `problem` says which
    End,     // the end of the input
  };
  Kind kind = Kind::End;
  std::string body;
  std::string problem;
};

// A channel in memory, for a program that runs the server in its own process: what it writes
// to the server it appends to `input`, and what the server wrote it finds in `output`.
class MemoryChannel : public host::ByteChannel {
 public:
  std::string input;
  std::string output;
  size_t read(void* buffer, size_t count) override;
  bool inputWaiting() override { return !input.empty(); }
  bool write(std::string_view bytes) override {
    output.append(bytes);
    return true;
  }
};

// Reads the messages of a channel. A header that cannot be read is reported once, and reading
// goes on at the next "Content-Length:" of the input.
class MessageReader {
 public:
  explicit MessageReader(host::ByteChannel& channel) : channel_(channel) {}

  // The next message, waiting for it as long as it takes.
  Message next();
  // Whether the next message (or the end) is here already, so that next() would not wait.
  bool messageWaiting();
  // A body that did not read as JSON may hold the next message's header, when its
  // Content-Length was too long: the bytes from `at` on are read again as input.
  void giveBack(std::string_view bytes);

 private:
  std::optional<Message> take();
  bool fill();  // reads once, waiting; false at the end of the input
  // Drops what comes before the next "Content-Length:" of the buffer (all but a tail that may
  // begin one, when there is none).
  void skipToNextHeader(size_t from);

  host::ByteChannel& channel_;
  std::string buffer_;
  size_t start_ = 0;  // of what is not yet taken
  bool ended_ = false;
  size_t discarding_ = 0;  // bytes still to drop of a message over kMessageMax
  size_t discarded_ = 0;   // its length
  std::optional<Message> ready_;
};

// The message with its header; false when the channel is gone.
bool writeMessage(host::ByteChannel& channel, std::string_view body);

}  // namespace asm180::lsp
