#include "asm/assembler.h"

namespace asm180 {

driver::AssemblerPhaseResult runAssembler(host::Host&, driver::Options&, driver::FileNames&,
                                          const std::string&, bool) {
  throw host::FatalError("the assembler phase is not built yet");
}

}  // namespace asm180
