#include "host/guarded_file_system.h"
#include "macro/macro.h"
#include "macro/macro_processor.h"

namespace asm180::macro {

void MacroProcessor::run(const std::string& sourceName, host::File* outputFile) {
  pushFile(sourceName, true);
  // A missing main file is reported on the console only.
  output.clearPendingNotes();
  table.enterBuiltins();
  output.openMacroOutput(outputFile);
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

void MacroProcessor::run(const std::string& sourceName, const std::string& outputName) {
  std::unique_ptr<host::OutputFile> file = host.fs.createOutput(outputName);
  run(sourceName, file.get());
  if (file) file->commit();
}

driver::MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                              host::File* output) {
  MacroProcessor processor(host);
  processor.run(sourceName, output);
  return driver::MacroPhaseResult{processor.output.messagesReported(), processor.exitRequested};
}

driver::MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                              const std::string& outputName) {
  host::GuardedFileSystem guarded(host.fs);
  host::Host guardedHost{host.console, guarded, host.clock};
  guarded.noteSource(sourceName);
  std::unique_ptr<host::OutputFile> file = guarded.createOutput(outputName);
  driver::MacroPhaseResult result = runMacroPreprocessor(guardedHost, sourceName, file.get());
  if (file) file->commit();
  return result;
}

}  // namespace asm180::macro
