#include "asm/assembler.h"
#include "driver/driver.h"
#include "macro/macro.h"

namespace asm180::driver {

namespace {

class RealPhases : public Phases {
 public:
  MacroPhaseResult runMacroPreprocessor(host::Host& host, const FileNames& names,
                                        host::File* output, linemap::LineMap& map,
                                        report::Reporter& reporter) override {
    return macro::runMacroPreprocessor(host, names.sourceName, output, map, reporter);
  }
  AssemblerPhaseResult runAssembler(host::Host& host, const Options& options,
                                    const FileNames& names, const std::string& runStamp,
                                    bool macroPhaseRan, report::Reporter& reporter,
                                    std::span<OutputSink* const> outputs) override {
    return asm180::runAssembler(host, options, names, runStamp, macroPhaseRan, reporter, outputs);
  }
};

}  // namespace

Phases& realPhases() {
  // Created on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static RealPhases phases;
  return phases;
}

}  // namespace asm180::driver
