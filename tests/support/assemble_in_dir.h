// In-process assembly that leaves its files behind, for tests that look at each output file.
#pragma once

#include <cstdint>
#include <string>

#include "test_support.h"

namespace asm180::test {

struct DirAssembly {
  uint32_t errorCount = 0;  // the " Errors detected" figure
  std::string console;
};

// Writes the source to dir/PROG.ASM and assembles it there as test::assemble does (no macro
// phase, the switches applied first); PROG.OBJ or the segment files stay in dir.
DirAssembly assembleInDir(const TempDir& dir, const std::string& source,
                          const std::string& switches = "");

}  // namespace asm180::test
