// The texts of the files as the editor counts their positions and as the assembler counts its
// lines and columns, and the names the protocol gives them (file URIs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linemap/line_map.h"

namespace asm180::lsp {

// How the editor counts the characters of a line: UTF-16 code units, as the protocol has it
// by default, or bytes of UTF-8 when both sides take that.
enum class Encoding : uint8_t { Utf16, Utf8 };

// A position of the protocol: both from 0.
struct Position {
  uint32_t line = 0;
  uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

struct Range {
  Position start;
  Position end;
  bool operator==(const Range&) const = default;
};

// One text. The editor's lines end at LF, CR LF or CR; the assembler's as the lexer ends them
// (a form feed ends one too). The columns of the assembler are bytes, a tab one.
class Text {
 public:
  explicit Text(std::shared_ptr<const std::string> bytes);
  explicit Text(std::string bytes) : Text(std::make_shared<const std::string>(std::move(bytes))) {}

  const std::string& bytes() const { return *bytes_; }
  const std::shared_ptr<const std::string>& shared() const { return bytes_; }

  // A position past the end of its line is the line's end; a line past the last, the end.
  size_t offsetAt(Position position, Encoding encoding) const;
  // A caller that asks in the order of the text passes the same line hint each time.
  Position positionAt(size_t offset, Encoding encoding, size_t* lineHint = nullptr) const;
  // Line (from 1) and column (from 1, in bytes) as the assembler counts them.
  size_t offsetOfLineColumn(uint32_t line, uint32_t column) const;
  linemap::LineColumn lineColumnAt(size_t offset) const;
  // The editor's line that holds an offset, without its line end.
  std::string_view lineAround(size_t offset) const;
  size_t lineStartAround(size_t offset) const;
  // The position of the end of the editor's line that holds an offset (before its line end).
  Position lineEndAround(size_t offset, Encoding encoding, size_t* lineHint = nullptr) const;

 private:
  size_t lineOf(size_t offset, size_t* hint = nullptr) const;  // editor line, from 0
  size_t lineEnd(size_t line) const;   // before its line end

  std::shared_ptr<const std::string> bytes_;
  std::vector<size_t> lineStarts_;  // of the editor's lines
  linemap::LineIndex assemblerLines_;
};

// The text after an edit of the range (the whole text for none).
std::string editedText(const Text& text, const std::optional<Range>& range,
                       std::string_view replacement, Encoding encoding);

// The path of a file URI (file:///home/a%20b/x.asm is /home/a b/x.asm; on Windows
// file:///c%3A/x.asm is c:/x.asm), lexically normal; nothing for another scheme.
std::optional<std::string> pathOfUri(std::string_view uri);
std::string uriOfPath(std::string_view path);
// A name lexically normal, with "/" between its parts.
std::string normalPath(std::string_view path);
// A name relative to a directory, or itself when it is absolute.
std::string joinPath(std::string_view directory, std::string_view name);
bool isAbsolutePath(std::string_view path);

}  // namespace asm180::lsp
