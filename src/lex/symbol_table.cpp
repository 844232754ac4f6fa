#include "lex/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lex/keywords.h"

namespace asm180 {

namespace {

constexpr size_t kInitialSlots = 1024;  // a power of two; holds the keywords with room

char upperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

uint64_t nameKey(const SymbolName& name) {
  uint64_t key;
  std::memcpy(&key, name.data(), sizeof key);
  return key;
}

// The whole name feeds the hash: names that share their first characters (LBL00001,
// LBL00002, ...) must still spread over the table. The splitmix64 finaliser carries every
// byte of the key into the low bits used as the slot number.
uint64_t hashKey(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

SymbolName makeSymbolName(std::string_view text) {
  SymbolName name;
  for (size_t k = 0; k < name.size(); ++k) name[k] = k < text.size() ? upperCase(text[k]) : ' ';
  return name;
}

uint8_t CharClass(char c) {
  c = upperCase(c);
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0' + 1);
  if (c >= 'A' && c <= 'K') return static_cast<uint8_t>(c - 'A' + 11);
  if (c >= 'L' && c <= 'Z') return static_cast<uint8_t>(c - 'L' + 23);
  return 0;
}

void SymbolTable::clear() {
  blocks_.clear();
  count_ = 0;
  slots_.assign(kInitialSlots, Slot{});
  recent_.fill(RecentName{});
}

SymbolRecord* SymbolTable::find(uint64_t key, bool insert) {
  if (slots_.empty()) slots_.assign(kInitialSlots, Slot{});
  const uint64_t hash = hashKey(key);
  const auto tag = static_cast<uint32_t>(hash >> 32);
  const size_t mask = slots_.size() - 1;
  size_t slot = static_cast<size_t>(hash) & mask;
  for (; slots_[slot].entry != 0; slot = (slot + 1) & mask) {
    if (slots_[slot].tag != tag) continue;
    SymbolRecord& r = record(slots_[slot].entry - 1);
    if (nameKey(r.name) == key) return &r;
  }
  if (!insert) return nullptr;

  if (count_ % kBlockRecords == 0)
    blocks_.push_back(std::make_unique<SymbolRecord[]>(kBlockRecords));
  SymbolRecord& r = record(static_cast<uint32_t>(count_));
  std::memcpy(r.name.data(), &key, sizeof key);
  r.index = static_cast<uint32_t>(count_);
  ++count_;
  slots_[slot] = Slot{tag, r.index + 1};
  // At most half full, so that probe runs stay short.
  if (count_ * 2 > slots_.size()) grow();
  return &r;
}

void SymbolTable::grow() {
  std::vector<Slot> bigger(slots_.size() * 2);
  const size_t mask = bigger.size() - 1;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint64_t hash = hashKey(nameKey(record(i).name));
    size_t slot = static_cast<size_t>(hash) & mask;
    while (bigger[slot].entry != 0) slot = (slot + 1) & mask;
    bigger[slot] = Slot{static_cast<uint32_t>(hash >> 32), i + 1};
  }
  slots_.swap(bigger);
}

std::vector<SymbolRecord*> SymbolTable::inListingOrder(bool (SymbolRecord::*keep)() const) {
  // The place of each record is (class of the first character, class of the second, name),
  // the name as a number whose digits are its bytes, so that a larger number is a larger name
  // (blank < "." < digits < letters < "_"). A radix sort on those ten bytes, least significant
  // first, gives that order in ten passes at most, each stable; a byte that all records share
  // costs no pass.
  struct Keyed {
    uint64_t bytes;
    uint16_t classes;
    uint32_t index;
  };
  // Only the records asked for are sorted: the reserved words are many in a small program.
  std::vector<Keyed> keyed;
  for (uint32_t i = 0; i < count_; ++i) {
    const SymbolRecord& r = record(i);
    if (!(r.*keep)()) continue;
    uint64_t bytes = 0;
    for (char c : r.name) bytes = bytes << 8 | static_cast<uint8_t>(c);
    keyed.push_back(
        {bytes, static_cast<uint16_t>(CharClass(r.name[0]) << 8 | CharClass(r.name[1])), i});
  }
  std::vector<Keyed> sorted(keyed.size());
  auto digit = [](const Keyed& k, int place) {
    return static_cast<uint8_t>(place < 8 ? k.bytes >> (8 * place)
                                          : k.classes >> (8 * (place - 8)));
  };
  for (int place = 0; place < 10; ++place) {
    std::array<size_t, 256> start{};
    for (const Keyed& k : keyed) ++start[digit(k, place)];
    if (std::find(start.begin(), start.end(), keyed.size()) != start.end()) continue;
    size_t sum = 0;
    for (size_t& s : start) sum += std::exchange(s, sum);
    for (const Keyed& k : keyed) sorted[start[digit(k, place)]++] = k;
    keyed.swap(sorted);
  }
  // Freed before the order is made, so that the sort needs no more memory at its peak than
  // the keys and their copy.
  std::vector<Keyed>().swap(sorted);
  std::vector<SymbolRecord*> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(&record(k.index));
  return order;
}

void loadKeywords(SymbolTable& table, bool undocumented) {
  for (const KeywordEntry& row : KeywordTable) {
    if (row.undocumented && !undocumented) continue;
    SymbolName name;
    std::memcpy(name.data(), row.name, name.size());
    SymbolRecord* r = table.lookup(name, true);
    r->code = keywordCode(row.code);
    r->value = row.value;
    r->level = row.level;
    r->redefinable = row.redefinable != 0;
    r->defined = true;
    r->valueKnown = true;
    r->kind = kReservedWord;
  }
}

}  // namespace asm180
