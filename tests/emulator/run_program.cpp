/*
 * Turns a named test program into a checked build, and a build into a machine that has halted.
 * Each mode's image is compared with the first one that assembled, by memory, written flags and
 * start address. Problems are reported to gtest without stopping the loop, so one call can name
 * several modes. A failed build, a differing image or a missed HALT gives a null result, which
 * callers must test for before using it.
 */
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace asm180::test::emu {

namespace {

// The first address where two images differ, described for a failure message.
std::string firstDifference(const ObjectImage& a, const ObjectImage& b) {
  // The counter is 32 bits wide because a uint16_t would wrap from 65535 to 0 and never end the
  // loop.
  for (uint32_t i = 0; i < 65536; ++i) {
    if (a.written[i] != b.written[i] || a.memory[i] != b.memory[i]) {
      std::ostringstream s;
      s << std::hex << std::uppercase << "at " << i << "H: " << (a.written[i] ? "" : "unwritten ")
        << int(a.memory[i]) << " against " << (b.written[i] ? "" : "unwritten ") << int(b.memory[i]);
      return s.str();
    }
  }
  return "";
}

}  // namespace

std::unique_ptr<Build> assembleAll(const std::string& program, const std::vector<BuildMode>& modes) {
  std::unique_ptr<Build> first;
  bool ok = true;
  for (const auto& mode : modes) {
    Build build = buildProgram(program, mode);
    if (build.run.status != 0 || !build.error.empty()) {
      ADD_FAILURE() << program << " (" << mode.name() << "): " << build.describe();
      ok = false;
      continue;
    }
    if (!mode.macroPhase) {
      // Without the macro phase the assembler reads the source itself: one statement a line.
      std::string source = readFile(programPath(program));
      auto lines = std::count(source.begin(), source.end(), '\n');
      char summary[40];
      // Zero-padded to six digits: a source with 42 newlines must report "000042 lines assembled".
      std::snprintf(summary, sizeof summary, "%06ld lines assembled", static_cast<long>(lines));
      EXPECT_NE(build.run.out.find(summary), std::string::npos)
          << program << " (" << mode.name() << "): " << build.run.out;
    }
    if (!first) {
      first = std::make_unique<Build>(std::move(build));
      continue;
    }
    std::string diff = firstDifference(first->image, build.image);
    // The start address needs its own test: firstDifference looks only at memory and written
    // flags, so `diff` may be empty here.
    if (!diff.empty() || first->image.start != build.image.start) {
      ADD_FAILURE() << program << ": the image of " << mode.name() << " differs from that of "
                    << modes.front().name() << " " << diff << " (start " << build.image.start
                    << " against " << first->image.start << ")";
      ok = false;
    }
  }
  if (!ok) return nullptr;
  return first;
}

std::unique_ptr<Machine> runToHalt(const Build& build, uint64_t stepLimit) {
  auto machine = std::make_unique<Machine>(build.image);
  if (machine->run(stepLimit) != StopReason::Halted) {
    ADD_FAILURE() << "no HALT within " << stepLimit << " instructions; PC "
                  << machine->reg(Reg::PC);
    return nullptr;
  }
  return machine;
}

}  // namespace asm180::test::emu
