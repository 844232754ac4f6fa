// The assembler phase: pass 1 over the source, pass 2 over the records.
#pragma once

#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "host/host.h"
#include "report/report.h"

namespace asm180 {

struct AssemblerState;

// Outputs that go with the object files (the dependency file): made once every output of the
// assembler is complete and before any of them replaces a file, and committed with them.
class ObjectFollower {
 public:
  virtual ~ObjectFollower() = default;
  // The object file, or the segment files in the order they were made.
  virtual void complete(const std::vector<std::string>& objectFiles) = 0;
  virtual void commit() = 0;
};

// Assembles names.assemblerInputName; prints progress, diagnostics and the summary. The
// reporter brings the settings of the run and the line map of its input.
driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan, report::Reporter& reporter,
                                          ObjectFollower* follower = nullptr);
// The same with the classic console.
driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan);

void runPass1(AssemblerState& st);
void runPass2(AssemblerState& st);
void beginStatement(AssemblerState& st);
void dispatchStatement(AssemblerState& st);

}  // namespace asm180
