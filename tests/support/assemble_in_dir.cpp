#include "assemble_in_dir.h"

#include <stdexcept>

#include "asm/assembler.h"
#include "driver/command.h"
#include "driver/options.h"

namespace asm180::test {

DirAssembly assembleInDir(const TempDir& dir, const std::string& source,
                          const std::string& switches) {
  writeFile(dir.file("PROG.ASM"), source);
  ChangeDir cd(dir.path());
  driver::Options options;
  driver::FileNames names;
  names.sourceName = "PROG.ASM";
  names.baseName = "PROG";
  names.assemblerInputName = "PROG.ASM";
  names.sourceSpecified = true;
  driver::scanCommand(switches, driver::CommandMode::Command, options, names,
                      [&](driver::CommandError error, unsigned) {
                        throw std::runtime_error("switch error " + std::to_string(error) +
                                                 " in \"" + switches + "\"");
                      });
  options.listingOn = options.listingRequested;
  options.commandLinePhase = false;
  TestHost host;
  driver::AssemblerPhaseResult result =
      runAssembler(host.host, options, names, "", /*macroPhaseRan=*/false);
  return DirAssembly{result.diagnostics, host.console.out};
}

}  // namespace asm180::test
