// The macro preprocessor phase.
#pragma once

#include <string>

#include "driver/driver.h"
#include "host/host.h"

namespace asm180::macro {

// Reads sourceName (and every file it includes) and writes the expanded text to outputName.
driver::MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                              const std::string& outputName);

}  // namespace asm180::macro
