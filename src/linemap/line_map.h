// Where each line of the assembler's input came from: the files the run read, the macros that
// produced text, and the answer to "where is line L, column C of the macro output" in the
// files the user edits. The macro phase fills the map while it writes its output; with the
// macro phase off the map is the identity on the source.
//
// The map keeps byte offsets only, so that filling it costs next to nothing: lines and columns
// are worked out when a question is asked, from an index of each file's lines that is made
// the first time the file is asked about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/line_end.h"

namespace asm180::linemap {

// Inclusion numbers that name no opening of a file.
constexpr uint32_t kNowhere = UINT32_MAX;          // the place is not known
constexpr uint32_t kCommandLine = UINT32_MAX - 1;  // given on the command line

// A place in a file the run read: one opening of the file (which knows where it was included
// from) and the byte offset in it.
struct Place {
  uint32_t inclusion = kNowhere;
  uint64_t offset = 0;
  bool operator==(const Place&) const = default;
};

// Where text came from: a place and the chain of macros being expanded when the text was made
// (0 for none). Produced text has the place where the outermost call begins.
struct Origin {
  Place place;
  uint32_t chain = 0;
  bool operator==(const Origin&) const = default;
};

// The answer for one position of the macro output.
struct Location {
  Origin origin;
  bool produced = false;  // made by a macro or a built-in, not copied from a file
  // Copied text: how many bytes from the place on its piece holds, copied as they are.
  uint64_t copiedLength = 0;
};

// A place as a person reads it: 1-based line and column (in bytes, a tab is one); 0 when it
// is not known (or, for the column, not asked for).
struct LineColumn {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const LineColumn&) const = default;
};

// The offsets at which the lines of a text begin, its lines ended as the assembler reads them
// (host/line_end.h).
class LineIndex {
 public:
  void add(const uint8_t* text, size_t count);  // the next bytes of the text
  LineColumn at(uint64_t offset) const;
  // The offset of column 1 of a line (lines past the end begin at the end).
  uint64_t lineStart(uint32_t line) const;
  // Lines begun so far: every line but the last has a line end.
  size_t lineCount() const { return starts_.size(); }
  uint64_t size() const { return size_; }

 private:
  std::vector<uint64_t> starts_{0};
  mutable size_t lastLine_ = 0;  // of the last answer of at(), from 0
  uint64_t size_ = 0;
  host::LineEnd form_ = host::LineEnd::None;  // the line end read so far
};

class LineMap {
 public:
  // The files are read again, when a question needs their lines, through fs (none: no lines).
  explicit LineMap(host::FileSystem* fs = nullptr) : fs_(fs) {}

  // Files. An inclusion is one opening of a file by name, from a place (kNowhere for the
  // source itself); the same file included twice has two inclusions and one name.
  uint32_t addInclusion(std::string_view fileName, const Place& includedFrom);
  // The first time an inclusion's file could be opened; the names of such files, in the order
  // they were first opened, are openedFiles().
  void fileOpened(uint32_t inclusion);
  const std::vector<std::string>& openedFiles() const { return opened_; }
  // The name of the file of an inclusion, "" for none.
  std::string_view fileName(uint32_t inclusion) const;
  Place includedFrom(uint32_t inclusion) const;
  uint32_t inclusionCount() const { return static_cast<uint32_t>(inclusions_.size()); }

  // Macros. A definition is a name and the place of the define (or pushdef, or macro) that
  // made it; a chain is the list of macros being expanded, built one call at a time.
  uint32_t addDefinition(std::string_view name, const Place& definedAt);  // from 1
  std::string_view definitionName(uint32_t definition) const;
  Place definitionPlace(uint32_t definition) const;
  // The definitions are numbered from 1 to definitionCount().
  uint32_t definitionCount() const { return static_cast<uint32_t>(definitions_.size() - 1); }
  // The chain of macros being expanded inside `chain` when `definition` is called. A chain
  // keeps its outermost kChainDepthMax macros: a macro that calls itself, or a loop of calls,
  // neither fills the memory nor the console with its every level.
  static constexpr size_t kChainDepthMax = 64;
  uint32_t extendChain(uint32_t chain, uint32_t definition);
  // The definitions of a chain, outermost first.
  std::vector<uint32_t> chainDefinitions(uint32_t chain) const;

  // The output: its file, and its pieces in order. From the output offset given on, the text
  // is copied from a file starting at `from`, or produced with `origin`.
  void setOutput(std::string_view fileName) { output_ = fileName; }
  void addCopied(uint64_t outOffset, const Place& from);
  void addProduced(uint64_t outOffset, const Origin& origin);
  // The map of a run without the macro phase: the source is the assembler's input.
  void setIdentity(std::string_view sourceName);
  size_t pieceCount() const { return pieces_.size(); }

  // Indexes now the lines of the output and of every file the map names, and lets go of the
  // file system: the map answers alike once the files of the run are gone or changed.
  void detachFiles();

  // Where line L, column C of the output came from (column 0: the line as a whole). A caller
  // that asks in the order of the output passes the same hint each time: the search then
  // starts from the piece found last.
  struct LocateHint {
    size_t piece = 0;
  };
  Location locate(uint32_t line, uint32_t column, LocateHint* hint = nullptr) const;
  // The text of line L of the output, without its line end, as the assembler read it; at
  // most kLineTextMax bytes, and "" when the output cannot be read.
  static constexpr size_t kLineTextMax = 4096;
  std::string outputLine(uint32_t line) const;
  // The line and column of a place (column 0 when asked without one); {0, 0} when its file
  // cannot be read.
  LineColumn lineColumn(const Place& place, bool withColumn = true) const;
  // The text of the line that holds a place, with its line end; "" when its file cannot be
  // read. The file is read again for it: only a question about display columns needs it.
  std::string lineText(const Place& place) const;

 private:
  // A piece in 16 bytes, for a macro-heavy source has one or two for every line: the offsets
  // in 40 bits (a terabyte), the inclusion and the chain in 24 (beyond, a piece loses its
  // file or its macro notes, never its line).
  static constexpr uint64_t kOffsetMax = (uint64_t{1} << 40) - 1;

  // `size` bytes of a file from `start`, fewer where it ends; "" when it cannot be read.
  std::string readRange(const std::string& name, uint64_t start, uint64_t size) const;
  static constexpr uint32_t kField24 = (1u << 24) - 1;
  static constexpr uint32_t kCopied = kField24;  // the chain of a copied piece
  struct Piece {
    uint64_t out;   // output offset, then inclusion
    uint64_t from;  // offset in the file, then chain
    uint64_t outOffset() const { return out >> 24; }
    uint64_t offset() const { return from >> 24; }
    uint32_t inclusion() const {
      const auto i = static_cast<uint32_t>(out & kField24);
      return i == kField24 ? kNowhere : i;
    }
    uint32_t chain() const { return static_cast<uint32_t>(from & kField24); }
  };
  struct Inclusion {
    uint32_t file;
    Place from;
  };
  struct Definition {
    std::string name;
    Place place;
  };
  struct ChainLink {
    uint32_t parent;
    uint32_t definition;
    uint32_t depth;
  };
  void addPiece(uint64_t outOffset, const Place& place, uint32_t chain);
  // The line index of a file, read when first asked for; none when it cannot be read.
  const LineIndex* indexOf(const std::string& fileName) const;

  host::FileSystem* fs_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t> nameIndex_;
  std::vector<bool> everOpened_;  // by file name
  std::vector<std::string> opened_;
  std::vector<Inclusion> inclusions_;
  std::vector<Definition> definitions_{Definition{}};  // 0 is no definition
  std::vector<ChainLink> chains_{ChainLink{0, 0, 0}};  // 0 is the empty chain
  std::vector<uint32_t> outermostChain_{0};            // by definition: its chain from none
  std::unordered_map<uint64_t, uint32_t> chainIndex_;  // (parent, definition) -> chain
  std::deque<Piece> pieces_;  // a deque grows without copying what it holds
  std::string output_;
  mutable std::unordered_map<std::string, std::unique_ptr<LineIndex>> indexes_;
  mutable std::vector<const LineIndex*> indexByFile_;  // the same, by file number, once known
  // The line lineText read last, for the diagnostics of one line come one after another.
  struct LineText {
    uint32_t file = UINT32_MAX;
    uint64_t start = 0;
    std::string text;
  };
  mutable LineText lastLine_;
};

}  // namespace asm180::linemap
