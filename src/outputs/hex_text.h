// Hexadecimal digits as the listing, the symbol file and the object files write them: upper
// case, two for a byte, four for a word with its high byte first.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace asm180 {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The two digits of every byte, so that a byte costs one copy.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  std::array<std::array<char, 2>, 256> table{};
  for (size_t b = 0; b < table.size(); ++b) table[b] = {kHexDigits[b >> 4], kHexDigits[b & 0xF]};
  return table;
}();

inline void putHexByte(char* out, uint8_t byte) {
  std::memcpy(out, kHexPairs[byte].data(), 2);
}

inline void putHexWord(char* out, uint16_t value) {
  putHexByte(out, static_cast<uint8_t>(value >> 8));
  putHexByte(out + 2, static_cast<uint8_t>(value));
}

}  // namespace asm180
