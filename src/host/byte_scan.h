// Finding the first byte of a kind in a text, sixteen bytes at a time: the processor compares
// them at once in its vector registers, where a loop over single bytes costs a branch for each.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace asm180::host {

// The first place from `from` up to `to` in `text` whose byte `match` accepts; `to` when there
// is none. `match` takes a byte or a vector of sixteen and compares each of them, for example
// [](auto c) { return (c == 10) | (c == 13); }: a vector comparison gives 0 or all ones in
// each byte.
template <class Match>
size_t findFirst(const uint8_t* text, size_t from, size_t to, Match match) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  size_t k = from;
  for (; k + 16 <= to; k += 16) {
    Bytes v;
    std::memcpy(&v, text + k, sizeof v);
    const auto hits = match(v);
    uint64_t half[2];
    static_assert(sizeof hits == sizeof half);
    std::memcpy(half, &hits, sizeof half);
    for (size_t h = 0; h < 2; ++h)
      if (half[h] != 0) {
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(half[h])
                                                                   : std::countl_zero(half[h]);
        return k + 8 * h + static_cast<size_t>(bit / 8);
      }
  }
  for (; k < to; ++k)
    if (match(text[k])) return k;
  return to;
}

}  // namespace asm180::host
