// What pass 1 notes for the source-level debugging file and the cross-reference (--sld,
// --xref) and for a run that keeps its results in memory: where each instruction begins and
// where each symbol is defined and used, by line and column of the assembler's input, in the
// order the lines are read. Pass 1 notes nothing for a run that needs none of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expr/expression.h"
#include "lex/symbol_table.h"
#include "timing/timing.h"

namespace asm180 {

// The words of a comment that DeZog reads as a watchpoint, an assertion or a logpoint, in the
// order the debugging file names them.
constexpr std::array<std::string_view, 3> kCommentKeywords{"WPMEM", "LOGPOINT", "ASSERTION"};

// A keyword stands as a word of its own, and DeZog takes it only where a blank, a comma or the
// end of the comment follows it.
inline bool holdsCommentKeyword(std::string_view text) {
  auto wordChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::string_view word : kCommentKeywords)
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const size_t after = at + word.size();
      if ((at == 0 || !wordChar(text[at - 1])) &&
          (after == text.size() || text[after] == ' ' || text[after] == '\t' || text[after] == ','))
        return true;
    }
  return false;
}

// A comment that holds a keyword, at the address of its statement in the object file.
struct KeptComment {
  uint16_t address;
  std::string text;
};

struct SourceEvent {
  enum class Kind : uint8_t {
    Instruction,  // value: the address of its first byte in the object file
    Label,        // value: the symbol's record number, defined by a statement label
    Equate,       // the same, defined by .EQU, .SET, .CEQU, .CSET or .SEGMENT
    Use,          // the same, named by an operand (or a segment's name as the operation)
    Comment,      // value: its number in comments()
  };
  Kind kind;
  uint8_t column;
  // For a label: the origin of the segment it is defined in, which the object file adds to
  // its value.
  uint16_t origin;
  uint32_t line;
  uint32_t value;
};

class SourceTrace : public SymbolUses {
 public:
  // lineCounter is the count of input lines that pass 1 has completed: the statement being
  // read is on the line after them.
  explicit SourceTrace(const uint32_t& lineCounter) : lineCounter_(lineCounter) {}

  void instruction(uint16_t address, uint8_t column) {
    events_.push_back({SourceEvent::Kind::Instruction, column, 0, lineCounter_ + 1, address});
  }
  void definition(const SymbolRecord& symbol, uint8_t column, bool equate, uint16_t origin) {
    events_.push_back({equate ? SourceEvent::Kind::Equate : SourceEvent::Kind::Label, column,
                       origin, lineCounter_ + 1, symbol.index});
  }
  void used(const SymbolRecord& symbol, uint8_t column) override {
    events_.push_back({SourceEvent::Kind::Use, column, 0, lineCounter_ + 1, symbol.index});
  }
  // Where the statement of the next line begins in the object file.
  void nextStatementAt(uint16_t address) { statementStart_ = address; }
  uint16_t statementStart() const { return statementStart_; }
  // Comments that say how long a branch's target takes (`[t=N]`) are kept as well, for the run
  // in memory, whose sums add them; it writes no debugging file, which would take them for
  // DeZog's.
  void keepTimingMarks() { timingMarks_ = true; }
  // The comment of the line that ends now, linesBelow lines below its statement's first (where
  // strings ran over line ends before it), at `address` in the object file; kept when it holds
  // a keyword (or a timing mark, when those are kept).
  void comment(std::string&& text, uint8_t column, uint32_t linesBelow, uint16_t address) {
    if (!holdsCommentKeyword(text) && !(timingMarks_ && timing::commentStates(text))) return;
    events_.push_back({SourceEvent::Kind::Comment, column, 0, lineCounter_ + 1 + linesBelow,
                       static_cast<uint32_t>(comments_.size())});
    comments_.push_back({address, std::move(text)});
  }
  const std::vector<SourceEvent>& events() const { return events_; }
  const std::vector<KeptComment>& comments() const { return comments_; }

 private:
  const uint32_t& lineCounter_;
  std::vector<SourceEvent> events_;
  std::vector<KeptComment> comments_;
  uint16_t statementStart_ = 0;
  bool timingMarks_ = false;
};

}  // namespace asm180
