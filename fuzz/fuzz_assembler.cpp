// The assembler on arbitrary source bytes: both passes. Inputs of odd length go through the run
// in memory, which gathers its diagnostics in the gnu form, its symbols with their places, its
// statements and the line map, and is asked where each statement's line came from. The others
// write the listing, the symbol and the object file, with the diagnostics in the classic form
// or (by their length) in the gnu form, looked up in the line map of the source, some with
// columns as the eye counts them; and some also the binary image, in a range for a few, the
// source-level debugging file and the cross-reference.
#include <cstdint>
#include <string>

#include "analysis/analysis.h"
#include "asm/assembler.h"
#include "fuzz_common.h"
#include "linemap/line_map.h"
#include "outputs/file_outputs.h"
#include "report/report.h"
#include "settings/options.h"

namespace {

using namespace asm180;

void runInMemory(fuzz::FuzzHost& h) {
  const analysis::Analysis a =
      analysis::analyze(h.fs, analysis::AnalysisRequest{"FUZZ.ASM", {"-M1", "+D"}});
  for (const analysis::Statement& s : a.statements) {
    const analysis::Place at = a.locate(s.inputLine, 1);
    if (at.file != s.place.file || a.statementBytes(s).size() != s.byteCount) __builtin_trap();
    a.includedFrom(at);
  }
}

void runClassic(fuzz::FuzzHost& h, size_t size) {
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
  Settings runSettings{size % 4 == 2 ? DiagnosticsForm::Gnu : DiagnosticsForm::Classic,
                       ColorMode::Never, false};
  if (size % 16 >= 8) runSettings.columnUnit = ColumnUnit::Display;
  if (size % 8 >= 4) {
    runSettings.binImage = runSettings.sld = runSettings.xref = true;
    if (size % 32 >= 16) runSettings.binRange = Settings::AddressRange{0x0100, 0x0180};
  }
  report::Reporter reporter(h.console, runSettings, map);
  try {
    const OutputList outputs = fileOutputs(h.fs, runSettings, map, names.sourceName);
    runAssembler(h.host, options, names, " File: FUZZ.ASM", false, reporter, outputs.list());
  } catch (const host::FatalError&) {
    // A fatal error is an orderly end; the fuzzer looks for crashes, hangs and leaks.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzHost& h = fuzz::fuzzHost();
  h.fs.clear();
  h.fs.put("FUZZ.ASM", data, size);
  if (size % 2 == 1)
    runInMemory(h);
  else
    runClassic(h, size);
  return 0;
}
