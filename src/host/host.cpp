// The parts of the platform layer that every host shares.
#include "host/host.h"

namespace asm180::host {

std::optional<int64_t> parseSourceDateEpoch(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  return value;
}

}  // namespace asm180::host
