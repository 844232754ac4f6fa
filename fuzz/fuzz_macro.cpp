// The macro preprocessor on arbitrary input. The runaway limits are far below the program's,
// so that an input that runs into one costs milliseconds, not seconds: the nesting limits a
// hundredth, the limits on work done without reading input a thousandth. The checks
// themselves are the same code. Every run reports in the gnu form and then asks the line map
// where each line of the output came from.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "linemap/line_map.h"
#include "macro/macro_processor.h"
#include "report/report.h"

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
  linemap::LineMap map(&h.fs);
  const Settings settings{DiagnosticsForm::Gnu, ColorMode::Never, false};
  report::Reporter reporter(h.console, settings, map);
  try {
    macro::MacroProcessor processor(h.host, limits, &map, &reporter);
    processor.run("fuzz.src", "fuzz.mac");
  } catch (const host::FatalError&) {
  }
  for (uint32_t line = 0; line <= 300; ++line)
    for (uint32_t column : {0u, 1u, 7u, 255u})
      reporter.atInput(line, column, report::Severity::Error, "x");
  return 0;
}
