// Runs the macro phase in-process on a source text in a fresh directory.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "macro/macro.h"
#include "test_support.h"

namespace asm180::test {

struct MacroRun {
  std::string output;  // the macro output file without its final byte 26
  bool endsWith26 = false;
  bool outputExists = false;
  std::string console;
  driver::MacroPhaseResult result;
};

// `files` are further files (name, content) written beside the source PROG.ASM.
inline MacroRun runMacro(const std::string& source,
                         const std::vector<std::pair<std::string, std::string>>& files = {}) {
  TempDir dir;
  ChangeDir cd(dir.path());
  writeFile("PROG.ASM", source);
  for (const auto& [name, content] : files) {
    std::filesystem::path parent = std::filesystem::path(name).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    writeFile(name, content);
  }
  TestHost host;
  MacroRun run;
  run.result = macro::runMacroPreprocessor(host.host, "PROG.ASM", "PROG.MAC");
  run.console = host.console.out;
  run.outputExists = fileExists("PROG.MAC");
  if (run.outputExists) {
    run.output = readFile("PROG.MAC");
    if (!run.output.empty() && run.output.back() == '\x1a') {
      run.endsWith26 = true;
      run.output.pop_back();
    }
  }
  return run;
}

// The expanded text alone.
inline std::string expand(const std::string& source) {
  return runMacro(source).output;
}

}  // namespace asm180::test
