// How a line's diagnostics are shown: on the console in pass 1 and pass 2, and in the
// listing under the line they belong to.
#include <cstdio>
#include <string>

#include "asm/assembler_state.h"
#include "asm/diagnostics.h"
#include "asm/listing.h"
#include "expr/pass_file.h"

namespace asm180 {

namespace {

// Marks a diagnostic that pass 1 already showed on the console.
constexpr unsigned kShownInPass1 = 128;

// The stored text of a message; a number outside the table (which only a damaged record
// stream could bring) still shows as a warning rather than reading past the table.
std::string_view storedText(unsigned message) {
  if (message >= 1 && message < MessageTable.size()) return MessageTable[message];
  return "Wunknown diagnostic";
}

std::string rightAligned(unsigned long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lu", width, value);
  return text;
}

bool gnuForm(const AssemblerState& st) {
  return st.reporter != nullptr && st.reporter->gnu();
}

// Messages about the outputs, not about a line of the source.
bool aboutOutputs(unsigned message) {
  return message == MsgDiskFull || message == MsgCannotOpenListing;
}

// A directive written without its dot is an undefined opcode: the name with the dot, when it
// is a directive (or a segment's name), is what was meant.
std::string suggestedDirective(AssemblerState& st, unsigned message) {
  const SymbolRecord* operation = st.statementOperation;
  if (message != MsgUndefinedOpcode || operation == nullptr || operation->name[0] == '.') return {};
  std::string name(operation->name.data(), operation->name.size());
  name.erase(name.find_last_not_of(' ') + 1);
  const std::string dotted = "." + name;
  if (dotted.size() > operation->name.size()) return {};
  const SymbolRecord* directive = st.symbols.lookup(makeSymbolName(dotted), false);
  if (directive == nullptr || directive->kind != 2 || directive->code > TokDirAlign) return {};
  return dotted;
}

// A diagnostic of input line `line` in the gnu form, at its place in the user's files.
void reportGnu(AssemblerState& st, uint32_t line, unsigned message, unsigned column) {
  std::string_view text = storedText(message);
  const report::Severity severity =
      text[0] == 'E' ? report::Severity::Error : report::Severity::Warning;
  if (aboutOutputs(message))
    st.reporter->unplaced(severity, text.substr(1));
  else
    st.reporter->atInput(line, column, severity, text.substr(1), suggestedDirective(st, message));
}

}  // namespace

void flushLineDiagnostics(AssemblerState& st) {
  const LineDiagnostics& d = st.diagnostics;
  for (int16_t k = 0; k < d.count; ++k) {
    auto [message, column] = d.entries[static_cast<size_t>(k)];
    emitRecord(st, RecDiag, {message, column});
    if (st.reporter != nullptr) st.reporter->count();
    if (gnuForm(st)) {
      reportGnu(st, st.lineCounter + 1, message, column);
      continue;
    }
    std::string line = " ***** ";
    line += storedText(message).substr(1);
    line += " in line ";
    line += rightAligned(static_cast<unsigned long>(st.lineCounter) + 1, 6);
    line += ",column=";
    line += rightAligned(column, 3);
    st.host.console.line(line);
  }
}

void reportLineDiagnostics(AssemblerState& st) {
  LineDiagnostics& d = st.diagnostics;
  for (int16_t k = 0; k < d.count; ++k) {
    auto [stored, column] = d.entries[static_cast<size_t>(k)];
    // The count is 16-bit signed; it stops at its largest value instead of wrapping to a
    // negative figure or to 0, which would report a failed run as clean.
    if (st.errorCount < INT16_MAX) ++st.errorCount;
    ++st.diagnosticTotal;
    unsigned message = stored;
    if (message <= kShownInPass1 && st.reporter != nullptr) st.reporter->count();
    if (message <= kShownInPass1 && gnuForm(st)) {
      reportGnu(st, st.listing.listedLine, message, column);
    } else if (message <= kShownInPass1) {
      std::string line(storedText(message).substr(1));
      line += " on line:";
      line.append(st.listing.listedLineText.data(), st.listing.listedLineText.size());
      line += " column:";
      line += std::to_string(column);
      st.host.console.line(line);
    } else {
      message -= kShownInPass1;
    }
    if (column != 0) {
      listBlanks(st, static_cast<int>(column) + 28);
      listChar(st, '^');
      listLineEnd(st);
    }
    std::string_view text = storedText(message);
    std::string_view banner =
        text[0] == 'E' ? "  ******  Error  ****** " : "  *****  Warning  ***** ";
    listChars(st, banner.data(), banner.size());
    listChars(st, text.data() + 1, text.size() - 1);
    listLineEnd(st);
  }
  d.count = 0;
}

}  // namespace asm180
