// The assembler phase: pass 1 over the source, pass 2 over the records.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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

class OutputSink;

// Assembles names.assemblerInputName with the given switches; prints progress, diagnostics
// and the summary. The settings stay as they are: the source's .COMMAND lines change the
// run's own copy. The reporter brings the settings of the run and the line map of its input.
// Pass 2 drives the outputs given, in their order; with none the run writes nothing.
AssemblerPhaseResult runAssembler(host::Host& host, const settings::Options& options,
                                  const settings::FileNames& names, const std::string& runStamp,
                                  bool macroPhaseRan, report::Reporter& reporter,
                                  std::span<OutputSink* const> outputs);

}  // namespace asm180
