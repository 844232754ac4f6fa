// The console over the C streams, as every host has it: text goes to standard output and
// diagnostics to standard error byte for byte, and a line comes from standard input.
#pragma once

#include "host/host.h"

namespace asm180::host {

class StdioConsole : public Console {
 public:
  void write(std::string_view text) override;
  bool readLine(std::string& text) override;
  void errorLine(std::string_view text) override;
  void flush() override;

 protected:
  // NO_COLOR is unset or empty.
  static bool colorsWanted();
};

}  // namespace asm180::host
