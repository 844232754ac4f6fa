// The command parser on arbitrary command texts, in both modes.
#include <cstdint>
#include <string>

#include "settings/command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace asm180::settings;
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  Options options;
  FileNames names;
  CommandMode mode = (data[0] & 1) ? CommandMode::Source : CommandMode::Command;
  if (mode == CommandMode::Source) names.sourceSpecified = true;
  unsigned errors = 0;
  scanCommand(text, mode, options, names, [&](CommandError, unsigned) { ++errors; });
  deriveOutputNames(options, names);
  return 0;
}
