// How a line's diagnostics are shown: on the console in pass 1 and pass 2, and in the
// listing under the line they belong to.
#include <cstdio>
#include <string>

#include "asm/diagnostics.h"
#include "asm/listing.h"
#include "asm/pass2.h"
#include "codegen/pass1.h"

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

}  // namespace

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

void flushLineDiagnostics(Pass1& p, host::Console& console, uint32_t lineCounter) {
  const LineDiagnostics& d = p.diagnostics;
  for (int16_t k = 0; k < d.count; ++k) {
    auto [message, column] = d.entries[static_cast<size_t>(k)];
    p.records.diagnostic(message, column);
    showDiagnostic(console, FoundIn::Pass1, message,
                   rightAligned(static_cast<unsigned long>(lineCounter) + 1, 6), column);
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
      const auto& number = st.listing.listedLineText;
      showDiagnostic(st.host.console, FoundIn::Pass2, message,
                     std::string_view(number.data(), number.size()), column);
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
