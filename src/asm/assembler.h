// The assembler phase: pass 1 over the source, pass 2 over the records.
#pragma once

#include <string>

#include "driver/driver.h"
#include "driver/options.h"
#include "host/host.h"
#include "report/report.h"

namespace asm180 {

struct AssemblerState;

// Assembles names.assemblerInputName; prints progress, diagnostics and the summary. The
// reporter brings the settings of the run and the line map of its input.
driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan, report::Reporter& reporter);
// The same with the classic console.
driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan);

void runPass1(AssemblerState& st);
void runPass2(AssemblerState& st);
void beginStatement(AssemblerState& st);
void dispatchStatement(AssemblerState& st);

}  // namespace asm180
