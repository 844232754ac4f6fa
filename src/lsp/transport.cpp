#include "lsp/transport.h"

#include <algorithm>
#include <cctype>

namespace asm180::lsp {

namespace {

constexpr std::string_view kLengthField = "content-length";
constexpr std::string_view kLengthText = "Content-Length:";
constexpr size_t kReadBlock = 65536;

std::string lowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The end of the header (after its empty line) in text, or npos. Lines end with CR LF, or LF
// alone as some clients write them.
size_t headerEnd(std::string_view text) {
  for (size_t k = text.find('\n'); k != std::string_view::npos; k = text.find('\n', k + 1)) {
    if (k + 1 < text.size() && text[k + 1] == '\n') return k + 2;
    if (k + 2 < text.size() && text[k + 1] == '\r' && text[k + 2] == '\n') return k + 3;
  }
  return std::string_view::npos;
}

// The Content-Length of a header, or why there is none that can be read.
std::optional<size_t> contentLength(std::string_view header, std::string& problem) {
  std::optional<size_t> length;
  while (!header.empty()) {
    size_t end = header.find('\n');
    std::string_view line = header.substr(0, end);
    header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
    line = trimmed(line);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      problem = "a header line without a colon";
      return std::nullopt;
    }
    if (lowerCase(trimmed(line.substr(0, colon))) != kLengthField) continue;
    const std::string_view value = trimmed(line.substr(colon + 1));
    size_t n = 0;
    if (value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      problem = "a Content-Length that is not a number";
      return std::nullopt;
    }
    for (char c : value) n = n * 10 + static_cast<size_t>(c - '0');
    length = n;
  }
  if (!length) problem = "a header without Content-Length";
  return length;
}

}  // namespace

bool MessageReader::fill() {
  if (ended_) return false;
  // What is taken is dropped before the buffer grows.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
    // After a long message the buffer gives its room back.
    if (buffer_.capacity() > 4 * kReadBlock && buffer_.size() < buffer_.capacity() / 4)
      buffer_.shrink_to_fit();
  }
  const size_t old = buffer_.size();
  buffer_.resize(old + kReadBlock);
  const size_t n = channel_.read(buffer_.data() + old, kReadBlock);
  buffer_.resize(old + n);
  if (n == 0) ended_ = true;
  return n > 0;
}

void MessageReader::skipToNextHeader(size_t from) {
  const size_t next = buffer_.find(kLengthText, from);
  if (next != std::string::npos) {
    start_ = next;
    return;
  }
  // A tail that might be the beginning of the text stays.
  start_ = std::max(
      from, buffer_.size() > kLengthText.size() ? buffer_.size() - kLengthText.size() : start_);
}

void MessageReader::giveBack(std::string_view bytes) {
  buffer_.insert(start_, bytes);
}

std::optional<Message> MessageReader::take() {
  if (ready_) {
    std::optional<Message> m = std::move(ready_);
    ready_.reset();
    return m;
  }
  if (discarding_ > 0) {
    const size_t n = std::min(discarding_, buffer_.size() - start_);
    start_ += n;
    discarding_ -= n;
    if (discarding_ > 0 && ended_) {
      discarding_ = 0;
      return Message{Message::Kind::Broken, "", "the input ends inside a message"};
    }
    if (discarding_ > 0) return std::nullopt;
    return Message{Message::Kind::Broken, "",
                   "a message of " + std::to_string(discarded_) + " bytes, over the limit of " +
                       std::to_string(kMessageMax) + " bytes"};
  }
  // Line ends and blanks between messages are passed over.
  while (start_ < buffer_.size() && std::isspace(static_cast<unsigned char>(buffer_[start_])))
    ++start_;
  std::string_view rest = std::string_view(buffer_).substr(start_);
  if (rest.empty()) {
    if (ended_) return Message{};
    return std::nullopt;
  }
  // The tail of a body cut short by its Content-Length runs into the next header, and was
  // reported with the body.
  if (const size_t next = rest.substr(0, rest.find('\n')).find(kLengthText);
      next != std::string_view::npos && next > 0) {
    start_ += next;
    rest.remove_prefix(next);
  }
  const size_t end = headerEnd(rest.substr(0, kHeaderMax));
  if (end == std::string_view::npos) {
    if (rest.size() < kHeaderMax && !ended_) return std::nullopt;
    skipToNextHeader(start_ + 1);
    return Message{Message::Kind::Broken, "", "a header that does not end"};
  }
  std::string problem;
  const std::optional<size_t> length = contentLength(rest.substr(0, end), problem);
  if (!length) {
    start_ += end;
    return Message{Message::Kind::Broken, "", problem};
  }
  if (*length > kMessageMax) {
    start_ += end;
    discarding_ = discarded_ = *length;
    return take();
  }
  if (rest.size() - end < *length) {
    if (ended_) {
      start_ = buffer_.size();
      return Message{Message::Kind::Broken, "", "the input ends inside a message"};
    }
    return std::nullopt;
  }
  Message m{Message::Kind::Body, std::string(rest.substr(end, *length)), ""};
  start_ += end + *length;
  return m;
}

Message MessageReader::next() {
  for (;;) {
    if (std::optional<Message> m = take()) return std::move(*m);
    fill();
  }
}

bool MessageReader::messageWaiting() {
  for (;;) {
    if (!ready_) ready_ = take();
    if (ready_) return true;
    if (!channel_.inputWaiting()) return false;
    fill();
  }
}

size_t MemoryChannel::read(void* buffer, size_t count) {
  const size_t n = std::min(count, input.size());
  std::copy_n(input.data(), n, static_cast<char*>(buffer));
  input.erase(0, n);
  return n;
}

bool writeMessage(host::ByteChannel& channel, std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // A large answer (the hints or tokens of a whole file) goes after its header, not copied.
  if (body.size() > 65536) return channel.write(message) && channel.write(body);
  message += body;
  return channel.write(message);
}

}  // namespace asm180::lsp
