// Shared pieces of the fuzz targets: a quiet host and a scratch directory.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "host/host.h"

namespace asm180::fuzz {

// Keeps what the run prints (bounded) and serves no input.
class QuietConsole : public host::Console {
 public:
  void write(std::string_view text) override { size_ += text.size(); }
  bool readLine(std::string&) override { return false; }
  void errorLine(std::string_view) override {}
  void flush() override {}

 private:
  size_t size_ = 0;
};

class EpochClock : public host::Clock {
 public:
  host::DateTime now() override { return {2000, 1, 1, 0, 0, 0}; }
};

// Every target works in one private directory, entered once.
inline void enterScratchDirectory() {
  static bool entered = false;
  if (entered) return;
  char pattern[] = "/tmp/asm180-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  entered = true;
}

inline void writeWhole(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace asm180::fuzz
