// The macro preprocessor phase.
#pragma once

#include <string>

#include "host/host.h"

namespace asm180::macro {

struct MacroPhaseResult {
  bool messagesReported = false;  // the preprocessor reported at least one message
  bool exitRequested = false;     // macroexit ended the run
};

// Reads sourceName (and every file it includes) and writes the expanded text to outputName.
MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      const std::string& outputName);

}  // namespace asm180::macro
