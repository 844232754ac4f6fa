// Assembling a test program in several ways and running what came out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "program_build.h"
#include "z80_machine.h"

namespace asm180::test::emu {

// Assembles `program` in every mode. Each run must end with exit status 0 (no diagnostic at
// all) and leave object files that read cleanly, and every mode must give the same memory
// image and start address as the first. Failures are reported as test failures; the result
// is then null. Otherwise the first mode's build.
std::unique_ptr<Build> assembleAll(const std::string& program, const std::vector<BuildMode>& modes);

// The machine for a build, run until HALT; a failure when it does not halt within the limit.
std::unique_ptr<Machine> runToHalt(const Build& build, uint64_t stepLimit = 5'000'000);

}  // namespace asm180::test::emu
