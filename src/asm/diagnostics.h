// The texts of the numbered diagnostics, and how a line's diagnostics are shown: on the
// console in both passes, and in the listing under the line they belong to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"
#include "lex/line_diagnostics.h"

namespace asm180 {

class Pass1;
struct Pass2;
struct AssemblerRun;

// Texts 1 to 58 as stored, severity letter first; entry 0 is unused.
extern const std::array<std::string_view, 59> MessageTable;

// The stored text of a message; a number outside the table (which only a damaged record
// stream could bring) still shows as a warning rather than reading past the table.
std::string_view storedText(unsigned message);

// The pass that found a diagnostic, which decides its console form.
enum class FoundIn { Pass1, Pass2 };

// A line number as the listing and the console of pass 2 show it: six digits, wrapping after
// 999999.
std::string sixDigitLineNumber(uint32_t line);

// The console line of one diagnostic; every diagnostic the assembler shows goes through here.
// Pass 1: " ***** TEXT in line LINE,column=COLUMN" (the line right-aligned in six places, the
// column in three); pass 2: "TEXT on line:LINE column:COLUMN" (the line as the listing numbers
// it, the column in as many digits as it needs).
void showDiagnostic(host::Console& console, FoundIn pass, unsigned message, std::string_view line,
                    unsigned column);

// Pass 1: writes the line's diagnostics to the pass file and shows them, with the number of
// the line run.lineCounter + 1.
void flushLineDiagnostics(AssemblerRun& run, Pass1& p);
// Pass 2: counts and shows the line's diagnostics, hands them to the outputs that take lines,
// then empties the list.
void reportLineDiagnostics(Pass2& st);

}  // namespace asm180
