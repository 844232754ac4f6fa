// The assembler phase: pass 1 over the source, pass 2 over the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "report/report.h"
#include "settings/options.h"

namespace asm180 {

struct AssemblerPhaseResult {
  // Diagnostics counted in " Errors detected" (not wrapped), plus one when part of the
  // listing or symbol file was lost on a full disk: non-zero means exit status 1.
  uint32_t diagnostics = 0;
  // An output of an option found an error, shown after the summary: exit status 1.
  bool outputErrors = false;
};

// Outputs that go with the object files (the dependency file): made once every output of the
// assembler is complete and before any of them replaces a file, and committed with them.
class ObjectFollower {
 public:
  virtual ~ObjectFollower() = default;
  // The object file, or the segment files in the order they were made.
  virtual void complete(const std::vector<std::string>& objectFiles) = 0;
  virtual void commit() = 0;
};

class OutputSink;

// Assembles names.assemblerInputName with the given switches; prints progress, diagnostics
// and the summary. The settings stay as they are: the source's .COMMAND lines change the
// run's own copy. The reporter brings the settings of the run and the line map of its input.
// A sink, when given, is driven by pass 2 beside the outputs.
AssemblerPhaseResult runAssembler(host::Host& host, const settings::Options& options,
                                  const settings::FileNames& names, const std::string& runStamp,
                                  bool macroPhaseRan, report::Reporter& reporter,
                                  ObjectFollower* follower = nullptr, OutputSink* sink = nullptr);
// The same with the classic console.
AssemblerPhaseResult runAssembler(host::Host& host, const settings::Options& options,
                                  const settings::FileNames& names, const std::string& runStamp,
                                  bool macroPhaseRan);

}  // namespace asm180
