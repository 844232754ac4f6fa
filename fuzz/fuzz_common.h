// Shared pieces of the fuzz targets: a quiet console, a fixed clock and the file system in
// memory that each run starts afresh.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "memory_fs.h"

namespace asm180::fuzz {

// Takes what the run prints and serves no input.
class QuietConsole : public host::Console {
 public:
  void write(std::string_view) override {}
  bool readLine(std::string&) override { return false; }
  void errorLine(std::string_view) override {}
  void flush() override {}
};

class EpochClock : public host::Clock {
 public:
  host::DateTime now() override { return {2000, 1, 1, 0, 0, 0}; }
};

// One host for the whole process; the files of the last run are dropped by the next.
struct FuzzHost {
  QuietConsole console;
  EpochClock clock;
  MemoryFileSystem fs;
  host::Host host{console, fs, clock};
};

inline FuzzHost& fuzzHost() {
  static FuzzHost* h = new FuzzHost;  // never destroyed: no order problems at exit
  return *h;
}

}  // namespace asm180::fuzz
