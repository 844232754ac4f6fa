// How a line's diagnostics are shown: on the console in pass 1 and pass 2, and in the
// listing under the line they belong to.
#include <cstdio>
#include <string>

#include "asm/diagnostics.h"
#include "asm/hints.h"
#include "asm/pass2.h"
#include "asm/run.h"
#include "codegen/pass1.h"
#include "report/report.h"

namespace asm180 {

namespace {

// Marks a diagnostic that pass 1 already showed on the console.
constexpr unsigned kShownInPass1 = 128;

std::string rightAligned(unsigned long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lu", width, value);
  return text;
}

bool gnuForm(const report::Reporter* reporter) {
  return reporter != nullptr && reporter->gnu();
}

// Messages about the outputs, not about a line of the source.
bool aboutOutputs(unsigned message) {
  return message == MsgDiskFull || message == MsgCannotOpenListing;
}

// A diagnostic of input line `line` in the gnu form, at its place in the user's files.
void reportGnu(report::Reporter& reporter, uint32_t line, unsigned message, unsigned column,
               const report::Hint& hint = {}) {
  // Every diagnostic is counted in " Errors detected" and fails the run, so an editor must
  // show each as an error; the letter W chooses only the listing's banner.
  const std::string_view text = storedText(message).substr(1);
  if (aboutOutputs(message))
    reporter.unplaced(report::Severity::Error, text);
  else
    reporter.atInput(line, column, report::Severity::Error, text, hint);
}

// Pass 1's diagnostic in the gnu form, with the note on its trap. Out of line, so that the
// flush of a line without diagnostics, nearly every line, sets up nothing for it.
[[gnu::noinline]] void reportGnuWithHint(AssemblerRun& run, Pass1& p, size_t entry) {
  const unsigned message = p.diagnostics.entries[entry].first;
  reportGnu(*run.reporter, run.lineCounter + 1, message, p.diagnostics.placeColumns[entry],
            lineHint(run, p, entry));
}

}  // namespace

std::string sixDigitLineNumber(uint32_t line) {
  char text[16];
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(line % 1000000));
  return text;
}

std::string_view storedText(unsigned message) {
  if (message >= 1 && message < MessageTable.size()) return MessageTable[message];
  return "Wunknown diagnostic";
}

void showDiagnostic(host::Console& console, FoundIn pass, unsigned message, std::string_view line,
                    unsigned column) {
  std::string text;
  if (pass == FoundIn::Pass1) {
    text = " ***** ";
    text += storedText(message).substr(1);
    text += " in line ";
    text += line;
    text += ",column=";
    text += rightAligned(column, 3);
  } else {
    text = storedText(message).substr(1);
    text += " on line:";
    text += line;
    text += " column:";
    text += std::to_string(column);
  }
  console.line(text);
}

void flushLineDiagnostics(AssemblerRun& run, Pass1& p) {
  const LineDiagnostics& d = p.diagnostics;
  for (int16_t k = 0; k < d.count; ++k) {
    auto [message, column] = d.entries[static_cast<size_t>(k)];
    p.records.diagnostic(message, column);
    const uint32_t line = run.lineCounter + 1;
    if (run.reporter != nullptr) run.reporter->count();
    if (gnuForm(run.reporter))
      reportGnuWithHint(run, p, static_cast<size_t>(k));
    else
      showDiagnostic(run.host.console, FoundIn::Pass1, message, rightAligned(line, 6), column);
  }
}

void reportLineDiagnostics(Pass2& st) {
  LineDiagnostics& d = st.diagnostics;
  for (int16_t k = 0; k < d.count; ++k) {
    auto [stored, column] = d.entries[static_cast<size_t>(k)];
    // The count is 16-bit signed; it stops at its largest value instead of wrapping to a
    // negative figure or to 0, which would report a failed run as clean.
    if (st.errorCount < INT16_MAX) ++st.errorCount;
    ++st.diagnosticTotal;
    unsigned message = stored;
    if (message <= kShownInPass1) {
      if (st.reporter != nullptr) st.reporter->count();
      // Only pass 1 notes the traps that have hints.
      if (gnuForm(st.reporter))
        reportGnu(*st.reporter, st.line.number, message, d.placeColumns[static_cast<size_t>(k)]);
      else
        showDiagnostic(st.host.console, FoundIn::Pass2, message, sixDigitLineNumber(st.line.number),
                       column);
    } else {
      message -= kShownInPass1;
    }
    for (OutputSink* output : st.lineOutputs) output->diagnostic(message, column);
  }
  d.count = 0;
}

}  // namespace asm180
