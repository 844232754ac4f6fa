// The notes of the gnu form: after a diagnostic whose cause is plain, what to write instead.
// Each trap that users of other Z80 assemblers fall into has its rule here.
#pragma once

#include <cstddef>

#include "report/report.h"

namespace asm180 {

class Pass1;
struct AssemblerRun;

// The note after entry `entry` (from 0) of pass 1's diagnostics of the current line; empty
// when there is none.
report::Hint lineHint(AssemblerRun& run, Pass1& p, size_t entry);

}  // namespace asm180
