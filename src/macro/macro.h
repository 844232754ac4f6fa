// The macro preprocessor phase.
#pragma once

#include <string>

#include "driver/driver.h"
#include "host/host.h"
#include "linemap/line_map.h"
#include "report/report.h"

namespace asm180::macro {

// Reads sourceName (and every file it includes) and writes the expanded text to outputName,
// recording in `map` where each line of it came from and reporting through `reporter`.
driver::MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                              const std::string& outputName, linemap::LineMap& map,
                                              report::Reporter& reporter);
// The same with the classic console and a line map of its own.
driver::MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                              const std::string& outputName);

}  // namespace asm180::macro
