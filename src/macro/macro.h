// The macro preprocessor phase.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "linemap/line_map.h"
#include "report/report.h"

namespace asm180::macro {

struct MacroPhaseResult {
  bool messagesReported = false;  // the preprocessor reported at least one message
  bool exitRequested = false;     // macroexit ended the run
};

// What the phase notes, beside the line map, for a program that shows the source: the body
// each define (or pushdef, or macro) made, by the line map's record of it; each call of a
// macro or a built-in whose name stands in a file, with the extent of its arguments there;
// and the text of the files that it read and left out of its output.
struct MacroNotes {
  struct Body {
    std::string text;  // as the define gave it, without its quotes
    bool lineForm = false;
  };
  std::vector<Body> bodies;  // by definition record: [0] is none
  // Offsets in the file of a call, from `from` up to before `to`.
  struct Span {
    uint64_t from = 0;
    uint64_t to = 0;
  };
  struct Call {
    linemap::Place place;  // where its name begins
    uint32_t definition = 0;
    uint32_t nameLength = 0;
    uint8_t builtin = 0;  // a built-in's code (macro_table.h); 0 for a macro
    uint8_t prefix = 0;   // a define's: the macro prefix when it was carried out
    uint64_t end = 0;     // after its closing parenthesis, or its name when it has none
    // Its arguments whose text the file holds from their first token to the comma or
    // parenthesis after them, by their number (from 1); the others are not here.
    std::vector<std::pair<uint8_t, Span>> arguments;
  };
  std::vector<Call> calls;     // of macros
  std::vector<Call> builtins;  // of built-ins
  // Text of a file that the phase read and dropped: a define's own text, what dnl deleted,
  // the branches of ifelse and ifdef not taken.
  std::vector<std::pair<uint32_t, Span>> leftOut;  // by inclusion
  // By definition record: every call of it, in a file or in the text of a macro.
  std::vector<uint32_t> callCounts;
};

// Reads sourceName (and every file it includes) and writes the expanded text into output, a
// file the caller made and keeps (null when it could not be made: message 3), recording in
// `map` where each piece of it came from and reporting through `reporter`; and in `notes`,
// when given, the bodies and the calls.
MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      host::File* output, linemap::LineMap& map,
                                      report::Reporter& reporter, MacroNotes* notes = nullptr);

// The same with the classic console and a line map of its own.
MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      host::File* output);

// The same, writing the output outputName, which replaces a file of that name only once it
// is complete; it may not replace the source or a file the phase reads.
MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      const std::string& outputName);

}  // namespace asm180::macro
