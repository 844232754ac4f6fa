// The assembler on arbitrary source bytes: both passes, listing, symbol and object files.
#include <cstdint>
#include <string>

#include "asm/assembler.h"
#include "fuzz_common.h"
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
  try {
    runAssembler(h.host, options, names, " File: FUZZ.ASM", false);
  } catch (const host::FatalError&) {
    // A fatal error is an orderly end; the fuzzer looks for crashes, hangs and leaks.
  }
  return 0;
}
