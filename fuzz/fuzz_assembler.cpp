// The assembler on arbitrary source bytes: both passes, listing, symbol and object files,
// with the diagnostics in the classic form or (for inputs of odd length) in the gnu form, each
// looked up in the line map of the source; half of the inputs (by their length) also write
// the binary image, in a range for some, the source-level debugging file and the
// cross-reference.
#include <cstdint>
#include <string>

#include "asm/assembler.h"
#include "fuzz_common.h"
#include "linemap/line_map.h"
#include "report/report.h"
#include "settings/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace asm180;
  fuzz::FuzzHost& h = fuzz::fuzzHost();
  h.fs.clear();
  h.fs.put("FUZZ.ASM", data, size);
  settings::Options options;
  options.macroEnabled = false;
  options.symbolFileEnabled = true;
  options.commandLinePhase = false;
  settings::FileNames names;
  names.sourceName = names.assemblerInputName = "FUZZ.ASM";
  names.baseName = "FUZZ";
  names.sourceSpecified = true;
  linemap::LineMap map(&h.fs);
  map.setIdentity("FUZZ.ASM");
  Settings runSettings{size % 2 == 1 ? DiagnosticsForm::Gnu : DiagnosticsForm::Classic,
                       ColorMode::Never, false};
  if (size % 16 >= 8) runSettings.columnUnit = ColumnUnit::Display;
  if (size % 4 >= 2) {
    runSettings.binImage = runSettings.sld = runSettings.xref = true;
    if (size % 8 >= 6) runSettings.binRange = Settings::AddressRange{0x0100, 0x0180};
  }
  report::Reporter reporter(h.console, runSettings, map);
  try {
    runAssembler(h.host, options, names, " File: FUZZ.ASM", false, reporter);
  } catch (const host::FatalError&) {
    // A fatal error is an orderly end; the fuzzer looks for crashes, hangs and leaks.
  }
  return 0;
}
