/*
 * Converts between byte offsets and the two ways of counting positions in a text, and between file
 * URIs and normalised paths. The constructor indexes the line starts once for the editor and once
 * for the assembler; the queries then only read the bytes and these two indexes. Editor positions
 * pass through lineOf and lineEnd, which keep a result within its line, while assembler lines and
 * columns go to the separate line index. Offsets past the text are clamped to its end. The path
 * functions work on the characters alone and never ask the file system, and both pathOfUri and
 * joinPath finish in normalPath.
 */
#include "lsp/text.h"

#include "host/host.h"

#include <algorithm>
#include <cctype>

namespace asm180::lsp {

namespace {

// The length of the UTF-8 sequence that begins with byte c; a byte that begins none is one
// character of its own, as an editor shows it.
size_t sequenceLength(uint8_t c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  if (c < 0xF8) return 4;
  return 1;
}

// The UTF-16 code units of the character that begins at text[k], and its bytes.
std::pair<uint32_t, size_t> character(std::string_view text, size_t k) {
  size_t n = sequenceLength(static_cast<uint8_t>(text[k]));
  if (k + n > text.size()) n = 1;
  // A byte that is no continuation sets n to 1, which also ends the loop. A broken or cut-off
  // sequence is thus taken one byte at a time, and a caller always moves on by at least one byte.
  for (size_t j = 1; j < n; ++j)
    if ((static_cast<uint8_t>(text[k + j]) & 0xC0) != 0x80) n = 1;
  // Only a four-byte sequence lies beyond U+FFFF and needs a surrogate pair, hence two units.
  return {n == 4 ? 2u : 1u, n};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The colon is enough here: "c:" and "c:x" pass too, so a caller that needs a slash after it
// checks for that itself.
bool driveLetterPath(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

}  // namespace

Text::Text(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {
  const std::string& t = *bytes_;
  lineStarts_.push_back(0);
  for (size_t k = 0; k < t.size(); ++k) {
    // The CR of a CR LF is passed over and its LF starts the new line: "a\r\nb" gives the starts 0
    // and 3. A text that ends with a line end has an empty last line.
    if (t[k] == '\n' || (t[k] == '\r' && (k + 1 == t.size() || t[k + 1] != '\n')))
      lineStarts_.push_back(k + 1);
  }
  assemblerLines_.add(reinterpret_cast<const uint8_t*>(t.data()), t.size());
}

// Expects an offset no greater than the text's size. The hint is both read and written, and a
// stale one costs only time: if it is out of range or lies after the offset, the binary search
// decides.
size_t Text::lineOf(size_t offset, size_t* hint) const {
  if (hint != nullptr && *hint < lineStarts_.size() && lineStarts_[*hint] <= offset) {
    // A few lines on from the hint, or else searched.
    for (size_t line = *hint, step = 0; step < 4; ++line, ++step)
      if (line + 1 == lineStarts_.size() || lineStarts_[line + 1] > offset) return *hint = line;
  }
  // Finds the first start beyond the offset; the line before it holds the offset. With starts 0,
  // 3, 7 and offset 3 it finds index 2, so the line is 1. As the first start is 0, the subtraction
  // can't go below zero.
  auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const size_t line = static_cast<size_t>(after - lineStarts_.begin()) - 1;
  if (hint != nullptr) *hint = line;
  return line;
}

size_t Text::lineEnd(size_t line) const {
  const std::string& t = *bytes_;
  size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : t.size();
  while (end > lineStarts_[line] && (t[end - 1] == '\n' || t[end - 1] == '\r')) --end;
  return end;
}

size_t Text::offsetAt(Position position, Encoding encoding) const {
  if (position.line >= lineStarts_.size()) return bytes_->size();
  const size_t start = lineStarts_[position.line];
  const size_t end = lineEnd(position.line);
  if (encoding == Encoding::Utf8) return std::min(start + position.character, end);
  const std::string_view t(*bytes_);
  size_t k = start;
  for (uint32_t units = 0; k < end;) {
    const auto [width, bytes] = character(t, k);
    // A position inside a surrogate pair falls back to the start of its character: in "a😀b",
    // character 2 gives offset 1, since 1 + 2 units would pass it.
    if (units + width > position.character) break;
    units += width;
    k += bytes;
  }
  return std::min(k, end);
}

Position Text::positionAt(size_t offset, Encoding encoding, size_t* lineHint) const {
  offset = std::min(offset, bytes_->size());
  const size_t line = lineOf(offset, lineHint);
  const size_t start = lineStarts_[line];
  // An offset on the line end itself, such as between CR and LF, becomes the end of the visible
  // line.
  offset = std::min(offset, lineEnd(line));
  if (encoding == Encoding::Utf8)
    return Position{static_cast<uint32_t>(line), static_cast<uint32_t>(offset - start)};
  const std::string_view t(*bytes_);
  const std::string_view before = t.substr(start, offset - start);
  // In pure ASCII a byte is one UTF-16 unit, so the length is the answer without decoding.
  if (std::none_of(before.begin(), before.end(), [](char c) { return (c & 0x80) != 0; }))
    return Position{static_cast<uint32_t>(line), static_cast<uint32_t>(before.size())};
  uint32_t units = 0;
  // An offset inside a character counts the whole of it: in "a😀b", offset 3 gives character 3,
  // where offsetAt would round down.
  for (size_t k = start; k < offset;) {
    const auto [width, bytes] = character(t, k);
    units += width;
    k += bytes;
  }
  return Position{static_cast<uint32_t>(line), units};
}

Position Text::lineEndAround(size_t offset, Encoding encoding, size_t* lineHint) const {
  const size_t line = lineOf(std::min(offset, bytes_->size()), lineHint);
  // The end of a line still belongs to that line, so the hint just set by lineOf is found at once.
  return positionAt(lineEnd(line), encoding, lineHint);
}

size_t Text::offsetOfLineColumn(uint32_t line, uint32_t column) const {
  const uint64_t start = assemblerLines_.lineStart(line);
  // Column 0 is read as column 1. The sum is limited by the end of the text, not of the line, so a
  // large column can reach into later lines.
  return static_cast<size_t>(
      std::min<uint64_t>(start + (column > 0 ? column - 1 : 0), bytes_->size()));
}

linemap::LineColumn Text::lineColumnAt(size_t offset) const {
  return assemblerLines_.at(std::min(offset, bytes_->size()));
}

// The view points into this text's bytes and must not outlive them.
std::string_view Text::lineAround(size_t offset) const {
  const size_t line = lineOf(std::min(offset, bytes_->size()));
  return std::string_view(*bytes_).substr(lineStarts_[line], lineEnd(line) - lineStarts_[line]);
}

size_t Text::lineStartAround(size_t offset) const {
  return lineStarts_[lineOf(std::min(offset, bytes_->size()))];
}

std::string editedText(const Text& text, const std::optional<Range>& range,
                       std::string_view replacement, Encoding encoding) {
  if (!range) return std::string(replacement);
  // Both ends are resolved against the old text before anything is built; a reversed range is put
  // in order, so the length to - from can't wrap.
  size_t from = text.offsetAt(range->start, encoding);
  size_t to = text.offsetAt(range->end, encoding);
  if (to < from) std::swap(from, to);
  std::string result;
  result.reserve(text.bytes().size() - (to - from) + replacement.size());
  result.append(text.bytes(), 0, from);
  result.append(replacement);
  result.append(text.bytes(), to);
  return result;
}

std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (size_t k = 0; k < kScheme.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(uri[k])) != kScheme[k]) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  // A host part other than none or localhost names another machine.
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash != 0 && uri.substr(0, slash) != "localhost") return std::nullopt;
  uri.remove_prefix(slash);
  // The query and fragment are cut before decoding, so an escaped %3F or %23 stays part of the
  // name.
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string path;
  for (size_t k = 0; k < uri.size(); ++k) {
    if (uri[k] == '%') {
      // Both digits must be present: "%4" at the end makes the whole URI invalid. "%3A" decodes to
      // 3 * 16 + 10 = 58, a colon.
      if (k + 2 >= uri.size()) return std::nullopt;
      const int high = hexValue(uri[k + 1]), low = hexValue(uri[k + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      const char c = static_cast<char>(high * 16 + low);
      if (c == '\0') return std::nullopt;
      path += c;
      k += 2;
    } else {
      path += uri[k];
    }
  }
  // /c:/x is the drive's path c:/x.
  if (path.size() >= 3 && path[0] == '/' && driveLetterPath(std::string_view(path).substr(1)))
    path.erase(0, 1);
  return normalPath(path);
}

std::string uriOfPath(std::string_view path) {
  std::string uri = "file://";
  if (!path.empty() && path[0] != '/') uri += '/';
  constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : path) {
    // Unsigned, so that a byte above 0x7F shifts to an index from 0 to 15. Each byte of a UTF-8
    // sequence is escaped separately: C3 A9 becomes %C3%A9.
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

std::string normalPath(std::string_view path) {
  // By hand rather than with std::filesystem, which on Windows reads a name in the code page
  // of the system: a name here is UTF-8 (or bytes), and stays as it is.
  std::string text(path);
  // Only where the host separates names with a backslash; elsewhere it is an ordinary character of
  // a name.
  if (host::nameSyntax().separator == '\\') std::replace(text.begin(), text.end(), '\\', '/');
  std::string root;
  std::string_view rest(text);
  // Tested before the single slash, which would match too and lose the second one. The parts below
  // are views into `text`, which must stay unchanged until they are joined.
  if (rest.starts_with("//")) {
    root = "//";
  } else if (driveLetterPath(rest)) {
    // "c:" without a slash is relative to the drive's current directory, so its root has no slash
    // and a leading ".." is kept.
    root = std::string(rest.substr(0, 2)) + (rest.size() > 2 && rest[2] == '/' ? "/" : "");
  } else if (rest.starts_with("/")) {
    root = "/";
  }
  rest.remove_prefix(root.size());
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    // A ".." removes the name before it, but never another "..": "a/../../b" becomes "../b", while
    // "/a/../../b" becomes "/b".
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (part == ".." && !root.empty() && root.back() == '/') {
      continue;  // above the root is the root
    } else {
      parts.push_back(part);
    }
  }
  std::string normal = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) normal += '/';
    normal += parts[k];
  }
  // A relative path that cancels out, such as "a/..", or an empty one, is the current directory.
  return normal.empty() ? "." : normal;
}

// "c:x" is not absolute, as it has no slash after the drive.
bool isAbsolutePath(std::string_view path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (driveLetterPath(path) && path.size() > 2 && (path[2] == '/' || path[2] == '\\'));
}

std::string joinPath(std::string_view directory, std::string_view name) {
  if (isAbsolutePath(name) || directory.empty()) return normalPath(name);
  std::string joined(directory);
  // The directory isn't empty here, so back() is valid. "src" and "../inc/a.asm" give "inc/a.asm".
  if (joined.back() != '/') joined += '/';
  joined += name;
  return normalPath(joined);
}

}  // namespace asm180::lsp
