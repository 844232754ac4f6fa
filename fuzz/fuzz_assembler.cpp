// The assembler on arbitrary source bytes: both passes, listing, symbol and object files.
#include <cstdint>
#include <string>

#include "asm/assembler.h"
#include "driver/command.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace asm180;
  fuzz::enterScratchDirectory();
  fuzz::writeWhole("FUZZ.ASM", data, size);
  fuzz::QuietConsole console;
  fuzz::EpochClock clock;
  host::Host host{console, host::systemFileSystem(), clock};
  driver::Options options;
  options.macroEnabled = false;
  options.symbolFileEnabled = true;
  driver::FileNames names;
  names.sourceName = names.assemblerInputName = "FUZZ.ASM";
  names.baseName = "FUZZ";
  names.sourceSpecified = true;
  options.commandLinePhase = false;
  try {
    runAssembler(host, options, names, " File: FUZZ.ASM", false);
  } catch (const host::FatalError&) {
    // A fatal error is an orderly end; the fuzzer looks for crashes, hangs and leaks.
  }
  return 0;
}
