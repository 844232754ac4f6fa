// The assembler as a library: one call runs the macro phase and both passes over a source, on
// a file system that may hold the unsaved texts of an editor over the files on disk, and
// returns what the run found. It writes no file and prints nothing; a process may call it as
// often as it likes, and nothing of one run stays behind for the next.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "linemap/line_map.h"
#include "report/report.h"

namespace asm180::analysis {

// What to assemble: the main source, and the arguments of a command line that apply to it,
// switches (+M0, -M1, -L, +D, ...) and options (--include-dir, --define, ...). The options
// that only name or shape output files (--output, --depfile, --bin, --fill, --sld, --xref,
// ...) are accepted and change nothing, and the diagnostics are those of --diagnostics=gnu.
struct AnalysisRequest {
  std::string source;  // as the file system names it, directory and extension included
  std::vector<std::string> arguments;
};

// The file of a place that is in no file, and of one given on the command line (--define).
constexpr uint32_t kNoFile = linemap::kNowhere;
constexpr uint32_t kCommandLine = linemap::kCommandLine;

// A place in the user's files.
struct Place {
  uint32_t file = kNoFile;       // in Analysis::files, or kNoFile, or kCommandLine
  uint32_t inclusion = kNoFile;  // the opening of that file, in Analysis::inclusions
  uint32_t line = 0;             // from 1; 0 when not known
  uint32_t column = 0;           // from 1, in bytes (a tab is one); 0 for the line as a whole
  // The column after the name the place is of, on its line; 0 when not known.
  uint32_t endColumn = 0;
  // Text that a macro or a built-in produced: the place is where the outermost call begins.
  bool produced = false;
  bool operator==(const Place&) const = default;
};

// A note of a diagnostic: a macro being expanded ("in expansion of macro 'NAME'", at its
// define) or a hint ("did you mean '.ORG'?").
struct Note {
  Place place;
  std::string text;
  bool hint = false;  // what to write instead, at the diagnostic's own place
  // A hint's edit: the bytes of `at`'s line from its column up to its endColumn become
  // `text`. Only where the text it changes is copied from a file, none where a macro made it.
  struct Edit {
    Place at;
    std::string text;
  };
  std::optional<Edit> edit;
};

// A diagnostic as --diagnostics=gnu writes it, with the notes that follow it there. The
// include chain of its place follows from Analysis::inclusions (includedFrom).
struct Diagnostic {
  Place place;  // kNoFile for one about the command or the run as a whole
  report::Severity severity = report::Severity::Error;  // Error or Warning
  std::string text;
  std::vector<Note> notes;
};

// One opening of a file: the source itself, or an include or sinclude.
struct Inclusion {
  uint32_t file = kNoFile;
  Place from;          // where the built-in's call begins; kNoFile for the source
  bool found = false;  // the file could be read
};

enum class SymbolKind : uint8_t {
  Label,      // a statement label
  Equate,     // .EQU or .CEQU
  Set,        // .SET or .CSET: it may take another value at every definition
  Segment,    // .SEGMENT; its value is the segment's base address
  Undefined,  // used and never defined
};

struct Definition {
  Place place;         // of the name where it is defined
  uint16_t value = 0;  // the value it has from there on: for a set symbol that of this line
  uint32_t inputLine = 0;  // its line in the assembler's input (the macro output)
  // A label's: the origin of its segment, which the object file adds to its value.
  uint16_t origin = 0;
};

struct Symbol {
  std::string name;  // as the symbol table holds it: upper case, at most 8 characters
  SymbolKind kind = SymbolKind::Undefined;
  uint16_t value = 0;  // at the end of the run
  bool defined = false;
  std::vector<Definition> definitions;  // in the order of the source
  // Every operand that names it (and every line that switches to a segment by its name), in
  // the order of the source, two on one line too.
  std::vector<Place> uses;
  // For each use, how many of the definitions come before it in the source: the value a set
  // symbol has there is that of the last of them.
  std::vector<uint32_t> definitionsBeforeUse;
};

// One define (or pushdef, or macro) that made a macro.
struct Macro {
  std::string name;       // as the define wrote it
  Place place;            // where the define's call begins; kCommandLine for --define
  std::string body;       // as the define gave it, without its quotes
  bool lineForm = false;  // made by macro(): its calls take the rest of the line
  // The highest n of the parameter references $1 to $9 in the body; 0 for none.
  uint8_t parameters = 0;
  // Every call the macro phase made of it: those written in a file (Analysis::macroCalls) and
  // those in the text of another macro.
  uint32_t calls = 0;
};

// An argument of a call whose text stands in the call's file, from its first token up to the
// comma or parenthesis after it.
struct Argument {
  uint8_t number = 0;  // from 1
  Place from;
  Place to;  // the place after its last byte
};

// A call of a macro whose name stands in a file.
struct MacroCall {
  Place place;         // of its name
  uint32_t macro = 0;  // in Analysis::macros
  Place end;           // after its closing parenthesis, or its name when it has none
  std::vector<Argument> arguments;
};

// A call of a built-in of the macro phase whose name stands in a file.
struct BuiltinCall {
  Place place;  // of its name
  std::string name;
  Place end;
  std::vector<Argument> arguments;
  char prefix = '$';  // a define's: the prefix of its parameter references
};

// Text of a file that the macro phase read and left out of its output, up to before `to`.
struct LeftOut {
  Place from;
  Place to;
};

// A line of the assembler's input as the listing shows it: its address field (the value of an
// equate) and its code field.
struct ListedLine {
  uint32_t inputLine = 0;  // a further line of a data statement has its statement's
  uint16_t address = 0;
  bool codeOnly = false;  // a further line of a data statement's code, without source
  uint8_t codeCount = 0;  // at most 8 shown
  std::array<uint8_t, 8> code{};
};

constexpr uint32_t kNoComment = UINT32_MAX;

// A source line that assembled bytes.
struct Statement {
  Place place;             // of its instruction, or its line for a data directive
  uint32_t inputLine = 0;  // its line in the assembler's input (the macro output)
  uint16_t address = 0;    // of its first byte in the object file
  uint32_t firstByte = 0;  // its bytes in Analysis::bytes
  uint32_t byteCount = 0;
  // Its comment in Analysis::comments, as the assembler read it in its input (a macro's text
  // too), when that holds a `[t=N]` mark (timing/timing.h); kNoComment otherwise.
  uint32_t comment = kNoComment;
};

struct Analysis {
  int status = 0;           // the exit status of the command line on the same run: 0, 1 or 2
  uint32_t errorCount = 0;  // as " Errors detected" counts them
  std::string fatal;  // why a fatal error ended the run (what "asm180: fatal: " says), or empty
  // The machine level of the command (+M0, +M1) and --undocumented: the instructions it takes.
  int16_t machineLevel = 1;
  bool undocumented = false;
  std::vector<std::string> files;      // every file the run named, by the names it used
  std::vector<std::string> filesRead;  // those it read, in the order first opened
  std::vector<Inclusion> inclusions;   // by the line map's inclusion numbers
  std::vector<Diagnostic> diagnostics;
  std::vector<Symbol> symbols;  // the program's names, in the order of the listing's table
  std::vector<Macro> macros;    // by the line map's definitions: macros[k] is definition k + 1
  std::vector<MacroCall> macroCalls;  // in the order the macro phase met them
  std::vector<BuiltinCall> builtinCalls;  // the same
  std::vector<LeftOut> leftOut;           // in the order the macro phase left them out
  std::vector<ListedLine> listed;         // in the order of the input
  bool macroPhase = false;                // the macro phase ran (not -M1)
  std::vector<Statement> statements;  // in the order of the input
  // The lines where the program switches to a segment (by its name, or .CODE), in order.
  std::vector<Place> segmentSwitches;
  std::vector<uint8_t> bytes;
  std::vector<std::string> comments;  // of the statements, from its ";"
  // What the run printed on standard output (errprint, dumpdef), its first 64 KB.
  std::string console;
  // Where each piece of the assembler's input came from; it reads no file any more.
  linemap::LineMap lineMap;
  // The assembler's input (the macro output, or the source) as it read it, and its lines.
  std::string input;
  linemap::LineIndex inputLines;

  // The name of a place's file, "" for none.
  std::string_view fileName(const Place& place) const;
  // The place of a line and column (0: none) of the assembler's input, as a diagnostic there
  // would stand.
  Place locate(uint32_t inputLine, uint32_t inputColumn) const;
  // The same, and for copied text how many bytes from there on are copied with it; the hint
  // as the line map takes it.
  Place locate(uint32_t inputLine, uint32_t inputColumn, uint64_t& copiedLength,
               linemap::LineMap::LocateHint* hint = nullptr) const;
  // The places of the include calls that lead to a place's file, innermost first.
  std::vector<Place> includedFrom(const Place& place) const;
  // Line L of the assembler's input, without its line end; "" past the end.
  std::string_view inputLine(uint32_t line) const;
  std::span<const uint8_t> statementBytes(const Statement& statement) const {
    return std::span<const uint8_t>(bytes).subspan(statement.firstByte, statement.byteCount);
  }
  std::string_view statementComment(const Statement& statement) const {
    return statement.comment < comments.size() ? std::string_view(comments[statement.comment])
                                               : std::string_view();
  }
};

// Assembles request.source from `files`, which the run only reads. Every failure of the run
// is in the result (a fatal error too), not thrown.
Analysis analyze(host::FileSystem& files, const AnalysisRequest& request);

}  // namespace asm180::analysis
