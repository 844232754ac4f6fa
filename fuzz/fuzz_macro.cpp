// The macro preprocessor on arbitrary input. The runaway limits are far below the program's,
// so that an input that runs into one costs milliseconds, not seconds: the nesting limits a
// hundredth, the limits on work done without reading input a thousandth. The checks
// themselves are the same code.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "macro/macro_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace asm180;
  fuzz::FuzzHost& h = fuzz::fuzzHost();
  h.fs.clear();
  h.fs.put("fuzz.src", data, size);
  macro::MacroLimits limits;
  limits.maxOpenSources /= 100;
  limits.maxOpenFiles /= 100;
  limits.maxNestedCalls /= 100;
  limits.maxArgumentBytes /= 100;
  limits.maxDefinitionBytes /= 100;
  limits.maxCallsWithoutInput /= 1000;
  limits.maxPushedBytesWithoutInput /= 1000;
  limits.maxMessagesWithoutInput /= 1000;
  limits.maxOutputBytesWithoutInput /= 1000;
  try {
    macro::MacroProcessor processor(h.host, limits);
    processor.run("fuzz.src", "fuzz.mac");
  } catch (const host::FatalError&) {
  }
  return 0;
}
