// The macro preprocessor on arbitrary input.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "macro/macro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace asm180;
  fuzz::enterScratchDirectory();
  fuzz::writeWhole("fuzz.src", data, size);
  fuzz::QuietConsole console;
  fuzz::EpochClock clock;
  host::Host host{console, host::systemFileSystem(), clock};
  try {
    macro::runMacroPreprocessor(host, "fuzz.src", "fuzz.mac");
  } catch (const host::FatalError&) {
  }
  return 0;
}
