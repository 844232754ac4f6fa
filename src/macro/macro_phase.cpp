#include "macro/macro.h"

namespace asm180::macro {

driver::MacroPhaseResult runMacroPreprocessor(host::Host&, const std::string&,
                                              const std::string&) {
  throw host::FatalError("the macro phase is not built yet");
}

}  // namespace asm180::macro
