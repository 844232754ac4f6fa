// The context of pass 1: everything the statement handlers read and change while the source
// is understood and the record stream is written.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>

#include "codegen/source_trace.h"
#include "expr/expression.h"
#include "expr/expression_file.h"
#include "lex/lexer.h"
#include "lex/line_diagnostics.h"
#include "lex/symbol_table.h"
#include "pass/fixup.h"
#include "pass/record_writer.h"
#include "settings/options.h"

namespace asm180 {

// The segments of the program. Entry 0 is the default segment, whose record is .CODE; the
// record of each segment keeps its location counter while another segment is active.
struct Segments {
  std::array<SymbolRecord*, 256> SegmentTable{};
  uint16_t currentSegment = 0;
  uint16_t lastSegmentNumber = 0;
  bool multipleSegments = false;  // a .SEGMENT statement created a segment

  // What the object file adds to the location counter of the current segment.
  uint16_t currentOrigin() const {
    const SymbolRecord* segment = SegmentTable[currentSegment & 0xFF];
    return segment != nullptr ? segment->segmentOrigin : 0;
  }
};

// What pass 1 learns about the program, besides its records and symbols, that pass 2 needs.
struct Program {
  Segments segments;
  uint16_t endAddress = 0;  // set by .END; 0 without one
  // An .END whose address is known only in pass 2: its line shows the value, and the end
  // record takes it from there.
  bool endAddressDeferred = false;
  std::string listingTitle;  // set by .TITLE
};

// The labels written before a statement's operation, until the handler defines them.
struct PendingLabel {
  SymbolName name{};
  TokenCode code{};
  uint8_t column = 0;
  SymbolRecord* symbol = nullptr;
};

struct PendingLabels {
  int16_t count = 0;
  std::array<PendingLabel, 32> entries{};
};

// The code of one statement piece while its fields are filled in.
struct FieldCode {
  static constexpr size_t kMax = 4;
  std::array<uint8_t, kMax> bytes{};
  uint8_t length = 0;
  explicit FieldCode(std::initializer_list<uint8_t> code)
      : length(static_cast<uint8_t>(code.size() < kMax ? code.size() : kMax)) {
    for (size_t i = 0; i < length; ++i) bytes[i] = code.begin()[i];
  }
};

// Where each symbol was first defined, by line and column of the assembler's input: the note
// on a second definition compares the two spellings.
class FirstDefinitions {
 public:
  struct Place {
    uint32_t line;
    uint8_t column;
  };
  // lineCounter is the count of input lines that pass 1 has completed: the statement being
  // read is on the line after them.
  explicit FirstDefinitions(const uint32_t& lineCounter) : lineCounter_(lineCounter) {}
  void defined(const SymbolRecord& symbol, uint8_t column) {
    places_.try_emplace(symbol.index, Place{lineCounter_ + 1, column});
  }
  const Place* find(const SymbolRecord& symbol) const {
    auto found = places_.find(symbol.index);
    return found != places_.end() ? &found->second : nullptr;
  }

 private:
  const uint32_t& lineCounter_;
  std::unordered_map<uint32_t, Place> places_;
};

class Pass1 {
 public:
  // The symbol table, the line's diagnostics and the expression store belong to the run; so
  // do the switches, which .COMMAND changes as the source goes on. The file system takes
  // the pass file when it overflows.
  Pass1(SymbolTable& symbols, LineDiagnostics& diagnostics, ExpressionFile& expressions,
        host::FileSystem& fs, settings::Options& switches, Program& program)
      : lexer(symbols, diagnostics),
        parser(lexer, expressions),
        records(fs),
        symbols(symbols),
        diagnostics(diagnostics),
        expressions(expressions),
        switches(switches),
        program(program) {}
  Pass1(const Pass1&) = delete;
  Pass1& operator=(const Pass1&) = delete;

  Lexer lexer;
  ExpressionParser parser;
  RecordWriter records;
  SymbolTable& symbols;
  LineDiagnostics& diagnostics;
  ExpressionFile& expressions;
  settings::Options& switches;
  Program& program;

  uint16_t LocationCounter = 0;  // address of the next byte in the active segment
  uint16_t lineAddress = 0;      // where the current statement begins
  PendingLabels pendingLabels;
  // The listing record the statement's line end writes; every statement starts with the
  // default.
  RecordType lineRecordTypeDefault = RecLineEnd;
  RecordType lineRecordType = RecLineEnd;
  bool prevListed = true;             // the listing was on at the end of the previous line
  bool dataContinued = false;         // a data statement has written its first listing line
  bool endReached = false;            // .END, or the end of the source as an operation
  uint32_t linesInStringsBefore = 0;  // the lexer's count when the statement began
  // The operation of the statement dispatched last, for the hint of its diagnostics.
  const SymbolRecord* statementOperation = nullptr;
  // Where instructions and definitions are noted for --sld and --xref; none without them.
  SourceTrace* trace = nullptr;
  // Kept only when the gnu form shows its notes.
  std::unique_ptr<FirstDefinitions> firstDefinitions;
  // --undocumented: the names of the undocumented instructions and registers are reserved,
  // and IN and OUT take their undocumented forms.
  bool undocumented = false;

  // endOfSource: the end of the file was read, or the source ended itself.
  bool endOfSource() const { return endReached || lexer.endOfSource(); }

  Token& token() { return lexer.token(); }
  TokenCode code() const { return lexer.code(); }
  void nextToken() { lexer.nextToken(); }
  uint8_t column() const { return lexer.columnCounter(); }
  // A diagnostic at the current column.
  void warn(Message message) { diagnostics.add(message, column()); }

  // The one operand parser: an expression from the current token on.
  ExprResult parseOperand() { return parser.parse(lineAddress); }

  // Writes code whose bytes are all known, and advances the location counter by them.
  void emit(std::initializer_list<uint8_t> code);
  // The same for code with one or two fields (with their bytes at zero), given in the order
  // their expressions were parsed: a known value goes in at once, a deferred one is left to
  // pass 2.
  void emit(std::initializer_list<uint8_t> code, const Field& field, ExprResult&& value);
  void emit(std::initializer_list<uint8_t> code, const Field& first, ExprResult&& firstValue,
            const Field& second, ExprResult&& secondValue);

  // The listing record of the line that ends now: the statement's own type, hidden while the
  // listing is off or was off at the end of the line before, and the full line whenever the
  // line has diagnostics (except the last line of a data statement).
  RecordType lineRecord();

  // Adds the current token to the pending labels (warning "too many labels on one line"
  // beyond 32).
  void addPendingLabel();
  // Defines the pending labels with lineAddress ("attempt to redefine symbol" for a refused
  // redefinition); an equate gives them the value of its expression there.
  // Most statements have none, and are told so without a call.
  void definePendingLabels(bool valueKnown, bool redefinable, bool equate = false) {
    if (pendingLabels.count > 0) defineEachPendingLabel(valueKnown, redefinable, equate);
  }
  // Defines them as deferred and appends one assignment element per label to the expression
  // stored last ("attempt to redefine this symbol not allowed" for a refused redefinition).
  void definePendingLabelsDeferred(bool redefinable);

 private:
  void defineEachPendingLabel(bool valueKnown, bool redefinable, bool equate);
};

// The writers of code are inline: every statement goes through one of them, mostly with a
// field kind the call site fixes.
[[gnu::always_inline]] inline void Pass1::emit(std::initializer_list<uint8_t> code) {
  records.literal(code);
  LocationCounter = static_cast<uint16_t>(LocationCounter + code.size());
}

[[gnu::always_inline]] inline void Pass1::emit(std::initializer_list<uint8_t> code,
                                               const Field& field, ExprResult&& value) {
  FieldCode c(code);
  LocationCounter = static_cast<uint16_t>(LocationCounter + c.length);
  if (value.evaluated) {
    applyFixup(field.kind, value.value, c.bytes.data(), field.offset, LocationCounter, diagnostics,
               field.column, field.column);
    records.literal(c.bytes.data(), c.length);
  } else {
    records.fixup(c.bytes.data(), c.length, field, std::move(value));
  }
}

}  // namespace asm180
