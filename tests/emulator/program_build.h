// Assembles a program of tests/programs with the real asm180 executable in a fresh directory
// and reads the object file (or the segment files) it wrote into a memory image.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "object_image.h"
#include "test_support.h"

namespace asm180::test::emu {

// The ways a program is assembled: object format and whether the macro phase runs.
struct BuildMode {
  bool motorola = false;
  bool macroPhase = true;
  bool perSegmentFiles = false;  // -O: one .SEG file per segment
  bool undocumented = false;     // --undocumented
  std::string name() const;
  std::vector<std::string> switches() const;
};

// Intel and Motorola, each with the macro phase on and off.
std::vector<BuildMode> allModes();
// Intel and Motorola with the macro phase on (for programs that use macros).
std::vector<BuildMode> macroModes();

struct Build {
  RunResult run;
  ObjectImage image;
  std::vector<std::string> objectFiles;  // names read, in order
  std::string objectText;                // the first of them
  std::string error;                     // "" when the object files read cleanly
  std::string listing;
  // What a failed expectation should show: the switches, the console and the reader's error.
  std::string describe() const;
};

// The test programs are in tests/programs; the first program a newcomer reads, hello.asm, is
// among the examples.
std::string programsDir();
// The path of a program or include file of either directory.
std::string programPath(const std::string& name);
// Copies every file of tests/programs and examples/hello.asm into a fresh directory, runs asm180
// on `program` (a file name such as "crc16.asm") with the mode's switches and reads what it
// wrote.
// `transform`, when given, rewrites the text of every file copied.
Build buildProgram(const std::string& program, const BuildMode& mode,
                   const std::function<std::string(const std::string&)>& transform = {});
// The same for a source given as text, written as `name` in the fresh directory.
Build buildSource(const std::string& name, const std::string& source, const BuildMode& mode);

}  // namespace asm180::test::emu
