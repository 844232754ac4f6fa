// The assembler phase: pass 1 over the source, pass 2 over the records.
#pragma once

#include <string>

#include "driver/driver.h"
#include "driver/options.h"
#include "host/host.h"

namespace asm180 {

struct AssemblerState;

// Assembles names.assemblerInputName; prints progress, diagnostics and the summary.
driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan);

void runPass1(AssemblerState& st);
void runPass2(AssemblerState& st);
void beginStatement(AssemblerState& st);
void dispatchStatement(AssemblerState& st);

}  // namespace asm180
