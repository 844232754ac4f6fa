// What pass 1 notes for the source-level debugging file and the cross-reference (--sld,
// --xref) and for a run that keeps its results in memory: where each instruction begins and
// where each symbol is defined and used, by line and column of the assembler's input, in the
// order the lines are read. Pass 1 notes nothing for a run that needs none of it.
#pragma once

#include <cstdint>
#include <vector>

#include "expr/expression.h"
#include "lex/symbol_table.h"

namespace asm180 {

struct SourceEvent {
  enum class Kind : uint8_t {
    Instruction,  // value: the address of its first byte in the object file
    Label,        // value: the symbol's record number, defined by a statement label
    Equate,       // the same, defined by .EQU, .SET, .CEQU, .CSET or .SEGMENT
    Use,          // the same, named by an operand (or a segment's name as the operation)
  };
  Kind kind;
  uint8_t column;
  uint32_t line;
  uint32_t value;
};

class SourceTrace : public SymbolUses {
 public:
  // lineCounter is the count of input lines that pass 1 has completed: the statement being
  // read is on the line after them.
  explicit SourceTrace(const uint32_t& lineCounter) : lineCounter_(lineCounter) {}

  void instruction(uint16_t address, uint8_t column) {
    events_.push_back({SourceEvent::Kind::Instruction, column, lineCounter_ + 1, address});
  }
  void definition(const SymbolRecord& symbol, uint8_t column, bool equate) {
    events_.push_back({equate ? SourceEvent::Kind::Equate : SourceEvent::Kind::Label, column,
                       lineCounter_ + 1, symbol.index});
  }
  void used(const SymbolRecord& symbol, uint8_t column) override {
    events_.push_back({SourceEvent::Kind::Use, column, lineCounter_ + 1, symbol.index});
  }
  const std::vector<SourceEvent>& events() const { return events_; }

 private:
  const uint32_t& lineCounter_;
  std::vector<SourceEvent> events_;
};

}  // namespace asm180
