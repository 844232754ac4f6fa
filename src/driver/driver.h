// The run sequence: banner, command, run stamp and the two phases.
#pragma once

#include <string>
#include <vector>

#include "driver/options.h"
#include "host/host.h"

namespace asm180::driver {

struct MacroPhaseResult {
  bool messagesReported = false;  // the preprocessor reported at least one message
  bool exitRequested = false;     // macroexit ended the run
};

struct AssemblerPhaseResult {
  uint32_t diagnostics = 0;  // diagnostics counted in " Errors detected" (not wrapped)
};

// What the driver needs from the phases; tests substitute their own.
class Phases {
 public:
  virtual ~Phases() = default;
  virtual MacroPhaseResult runMacroPreprocessor(host::Host& host, const FileNames& names) = 0;
  virtual AssemblerPhaseResult runAssembler(host::Host& host, Options& options, FileNames& names,
                                            const std::string& runStamp, bool macroPhaseRan) = 0;
};

// The phases of the program itself.
Phases& realPhases();

// The whole run; returns the exit status (0, 1 or 2). Fatal errors propagate as FatalError.
int runDriver(host::Host& host, const std::vector<std::string>& arguments, Phases& phases);

}  // namespace asm180::driver
