// What pass 2 hands an output as it replays the records: the code at its addresses, the end of
// each listing line, and the end of the run with the symbol table complete. A run is given the
// outputs it needs; a program that keeps the results in memory is one of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace asm180 {

class SourceTrace;
class SymbolTable;

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Pass 2 begins. The trace holds where pass 1 met each instruction and each definition and
  // use of a symbol; a run with a sink always keeps it.
  virtual void begin(SymbolTable& symbols, const SourceTrace& trace) = 0;
  // Code bytes at their address in the object file.
  virtual void code(uint16_t address, const uint8_t* bytes, size_t count) = 0;
  // A listing line of input line `line` ends: the code since the line end before is its own.
  // A data statement ends a line after every 8 bytes, each with the number of its first line.
  virtual void lineEnd(uint32_t line) = 0;
  // Pass 2 ends: every symbol has its final value.
  virtual void end() = 0;
};

}  // namespace asm180
