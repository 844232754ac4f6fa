// Assembles a source text in-process and returns everything the run produced, so that an
// encoder or directive test is one line: source in, bytes and diagnostics out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace asm180::test {

struct Diagnostic {
  uint32_t line = 0;     // 1-based source line
  uint8_t message = 0;   // message number 1..56
  uint8_t column = 0;    // 0 when it has no column
  bool pass2 = false;    // found in pass 2 (" on line:" form)
  bool operator==(const Diagnostic&) const = default;
};

struct Assembly {
  std::vector<uint8_t> bytes;                      // object data bytes in record order
  std::vector<std::pair<uint16_t, uint8_t>> placed;  // (address, byte) in record order
  uint16_t endAddress = 0;                         // from the end record
  std::vector<Diagnostic> diagnostics;             // in the order shown on the console
  uint32_t errorCount = 0;                         // the " Errors detected" figure
  std::string console;                             // everything the run printed
  std::string object, listing, symbolFile;         // file contents ("" when absent)
};

// Runs the assembler alone (no macro phase) on `source` in a fresh temporary directory, with
// the given command switches applied first (for example "+AM -L"). The source file is
// PROG.ASM; outputs are PROG.OBJ, PROG.LST and PROG.sym there.
Assembly assemble(const std::string& source, const std::string& switches = "");
// The same with the settings that options give a run (--undocumented, say).
Assembly assemble(const std::string& source, const std::string& switches,
                  const Settings& settings);

// The text of a diagnostic as the console shows it, without its severity: "comma expected".
std::string messageText(unsigned message);

// "3E 01" for {0x3E, 0x01}.
std::string hexBytes(const std::vector<uint8_t>& bytes);

}  // namespace asm180::test
