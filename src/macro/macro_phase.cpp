#include "macro/macro.h"
#include "macro/macro_processor.h"

namespace asm180::macro {

void MacroProcessor::run(const std::string& sourceName, const std::string& outputName) {
  pushFile(sourceName, true);
  // A missing main file is reported on the console only.
  output.clearPendingNotes();
  table.enterBuiltins();
  output.openMacroOutput(outputName);
  for (;;) {
    if (frames.empty()) passThrough();
    nextExpandedToken(mainToken);
    if (mainToken.kind == MacroTokenKind::EndOfInput) break;
    output.putBytes(mainToken.text.data(), mainToken.count);
  }
  // macroexit ends here as well: the output so far is finished and closed.
  output.finishMacroOutput();
  closeSlots();
}

MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      const std::string& outputName) {
  host::guardOutput(host.fs, outputName, sourceName);
  MacroProcessor processor(host);
  processor.run(sourceName, outputName);
  return MacroPhaseResult{processor.output.messagesReported(), processor.exitRequested};
}

}  // namespace asm180::macro
