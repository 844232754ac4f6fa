// What pass 2 hands the outputs of a run as it replays the records: the code at its addresses,
// the end of each line of the input, the diagnostics of a line, the end of the run with the
// symbol table complete, and the two steps that finish the files. Every output implements this
// one interface (the listing, the object file, the symbol file, the image, the debugging file,
// the cross-reference, the dependency file, and the results of a run in memory); a run is given
// those it needs, and a run with none writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/pass1.h"
#include "host/host.h"
#include "lex/line_diagnostics.h"
#include "lex/symbol_table.h"
#include "pass/records.h"
#include "settings/options.h"

namespace asm180 {

class SourceTrace;
namespace linemap {
class LineMap;
}

// The code bytes a listing line shows.
constexpr size_t kCodeFieldBytes = 8;

// How a line of the input appears where it ends.
enum class LineForm : uint8_t {
  Full,        // a statement's line: its number, address, code and source
  CodeOnly,    // a further line of a data statement's code: its address and code
  SourceOnly,  // its number and source: a hidden line with diagnostics, or a line in a string
  Skipped,     // a source line that is not shown
  Dropped,     // a further line of a data statement that is not shown: no source line
};

// The line that ends, as pass 2 keeps it.
struct InputLine {
  LineForm form = LineForm::Full;
  // A source line inside a string of the statement before (RecStringLine).
  bool inString = false;
  // Its number in the input, from 1; for a further line of a data statement, its statement's.
  // Before the first line, 1.
  uint32_t number = 1;
  // The address field: the value an equate shows, or the address the line begins at.
  uint16_t address = 0;
  // The code since the line before: `codeCount` bytes, of which the first kCodeFieldBytes are
  // here, with room after them for a piece copied whole.
  std::array<uint8_t, kCodeFieldBytes + kMaxCodePiece> code{};
  uint32_t codeCount = 0;
};

// What pass 1 notes for an output (SourceTrace).
struct TraceNeeds {
  bool statements = false;  // each instruction, and each definition of a symbol
  bool uses = false;        // each operand that names a symbol
  bool comments = false;    // the comments that hold a keyword of the debugging file
  bool timingMarks = false; // the comments that hold a `[t=N]` mark
};

// What every output may read while pass 2 runs, and where it tells what went wrong.
struct OutputContext {
  host::Host& host;
  const settings::Options& switches;  // as the source's .COMMAND lines left them
  const settings::FileNames& names;   // with the output names derived
  const std::string& runStamp;
  const Program& program;
  SymbolTable& symbols;
  const SourceTrace* trace;      // what pass 1 noted, when an output asked for it
  const linemap::LineMap* map;   // where each line of the input came from, or none
  LineDiagnostics& diagnostics;  // of the current line: an output that cannot be made says so
  // The assembler's input, read again for the listing; an output may take it.
  std::unique_ptr<host::File>& input;
  // The object files made, in order, once they are complete: the targets of a make rule.
  std::vector<std::string> objectFiles{};
  // What an output found wrong, for "asm180: error: " after the summary.
  std::vector<std::string> errors{};
  bool outputLost = false;  // part of the listing or the symbol file was lost on a full disk
};

// The events an output takes besides start, end and the finish.
struct OutputTakes {
  bool code = false;   // code, counterMoved, segmentSwitched
  bool lines = false;  // lineEnd, diagnostic, eject
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Asked before pass 1.
  virtual TraceNeeds needs() const { return {}; }
  // Pass 2 begins: the output starts its files, so that every name of the run is checked
  // before any output is written, and says which events it takes (none: it makes nothing).
  virtual OutputTakes start(OutputContext& context) = 0;
  // Every output is started.
  virtual void begin() {}
  // Code at consecutive addresses of the object file from `address` (wrapping after FFFF),
  // handed over in blocks of many statements; a block ends where the counter moves.
  virtual void code(uint16_t /*address*/, const uint8_t* /*bytes*/, size_t /*count*/) {}
  // The location counter moved (.ORG, .PAGE, .DS, .RS): the next code does not follow on.
  virtual void counterMoved() {}
  // The program switched to segment `number`, whose record is in program.segments.
  virtual void segmentSwitched(uint8_t /*number*/) {}
  virtual void lineEnd(const InputLine& /*line*/) {}
  // A diagnostic of the line that has just ended, once it is counted and shown.
  virtual void diagnostic(unsigned /*message*/, unsigned /*column*/) {}
  virtual void eject() {}
  // The records are replayed: every symbol has its final value.
  virtual void end() {}
  // Writes out and closes its files.
  virtual void complete() {}
  // Every output is complete: it gives its files their names, in one step with the others.
  virtual void commit() {}
};

}  // namespace asm180
