// srec_info is a program of the native host, which Wine cannot start. The object writer is the
// same code in both builds; the object files of the Windows executable are read back by
// srec_info in the native harness, which runs the end-to-end tests against it.
#include "srecord_check.h"

namespace asm180::test {

std::string srecordProblems(const std::string& /*path*/, bool /*intel*/) {
  return "";
}

}  // namespace asm180::test
