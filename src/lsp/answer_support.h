// What the answers of several files share: positions and ranges as the protocol writes them,
// and the key of a line in the index of a run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "lsp/text.h"

namespace asm180::lsp::support {

inline nlohmann::json toJson(Position p) {
  return nlohmann::json{{"line", p.line}, {"character", p.character}};
}

inline nlohmann::json toJson(const Range& r) {
  return nlohmann::json{{"start", toJson(r.start)}, {"end", toJson(r.end)}};
}

inline uint64_t lineKey(uint32_t file, uint32_t line) {
  return (uint64_t{file} << 32) | line;
}

inline bool before(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

}  // namespace asm180::lsp::support
