#include "macro/macro_table.h"

#include <cstring>

namespace asm180::macro {

namespace {

// Characters cut from the end of a name taken from an argument: the control characters other
// than 0 and 26, and the blank.
constexpr bool trimmed(uint8_t c) {
  return (c >= 1 && c <= 31 && c != kEndMarker) || c == ' ';
}

}  // namespace

uint8_t* BodyStore::room(size_t length) {
  if (blocks_.empty() || kBlockSize - blocks_.back()->used < length)
    blocks_.push_back(std::make_unique<Block>());
  Block& block = *blocks_.back();
  uint8_t* start = block.bytes.data() + block.used;
  block.used = static_cast<uint16_t>(block.used + length);
  return start;
}

const uint8_t* BodyStore::storeBody(const uint8_t* text, size_t length) {
  uint8_t* start = room(length + 1);
  if (length > 0) std::memcpy(start, text, length);
  start[length] = kEndMarker;
  return start;
}

const uint8_t* BodyStore::storeLineBody(const uint8_t* text, size_t length) {
  uint8_t* start = room(length + 3);
  if (length > 0) std::memcpy(start, text, length);
  start[length] = 13;
  start[length + 1] = 10;
  start[length + 2] = kEndMarker;
  return start;
}

MacroTable::MacroTable() : slots_(1024) {}

uint32_t MacroTable::hashName(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

size_t MacroTable::find(std::string_view name, uint32_t hash) const {
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].top != nullptr) {
    if (slots_[i].hash == hash && slots_[i].top->nameText() == name) return i;
    i = (i + 1) & mask;
  }
  return i;
}

void MacroTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.top == nullptr) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].top != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

MacroDefinition* MacroTable::newNode(std::string_view name) {
  MacroDefinition& node = nodes_.emplace_back();
  size_t length = name.size() < kMacroNameMax ? name.size() : kMacroNameMax;
  std::memcpy(node.name.data(), name.data(), length);
  node.name[length] = kEndMarker;
  node.nameLength = static_cast<uint8_t>(length);
  if (length > 0) {
    size_t bit = filterIndex(name.substr(0, length));
    filter_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  return &node;
}

MacroDefinition* MacroTable::lookupMacro(std::string_view name) const {
  if (!name.empty()) {
    size_t bit = filterIndex(name);
    if ((filter_[bit >> 6] & (uint64_t{1} << (bit & 63))) == 0) return nullptr;
  }
  const Slot& slot = slots_[find(name, hashName(name))];
  return slot.top != nullptr && !slot.top->deleted ? slot.top : nullptr;
}

MacroDefinition* MacroTable::defineMacro(std::string_view name) {
  if (name.size() > kMacroNameMax) name = name.substr(0, kMacroNameMax);
  uint32_t hash = hashName(name);
  size_t i = find(name, hash);
  if (slots_[i].top != nullptr) {
    // A deleted node is brought back; a live one is returned for its top definition to be
    // replaced, leaving the hidden definitions below it in place.
    slots_[i].top->deleted = false;
    return slots_[i].top;
  }
  MacroDefinition* node = newNode(name);
  slots_[i] = Slot{node, hash};
  if (++used_ * 2 > slots_.size()) grow();
  return node;
}

MacroDefinition* MacroTable::pushDefinition(std::string_view name) {
  if (name.size() > kMacroNameMax) name = name.substr(0, kMacroNameMax);
  uint32_t hash = hashName(name);
  size_t i = find(name, hash);
  Slot& slot = slots_[i];
  if (slot.top == nullptr) return defineMacro(name);
  if (slot.top->deleted) {
    slot.top->deleted = false;
    return slot.top;
  }
  MacroDefinition* node = newNode(name);
  node->previous = slot.top;
  slot.top = node;
  return node;
}

MacroDefinition* MacroTable::popDefinition(std::string_view name) {
  Slot& slot = slots_[find(name, hashName(name))];
  if (slot.top == nullptr || slot.top->deleted) return nullptr;
  if (slot.top->previous != nullptr) {
    slot.top = slot.top->previous;
    return slot.top;
  }
  slot.top->deleted = true;
  return nullptr;
}

MacroDefinition* MacroTable::undefineMacro(std::string_view name) {
  Slot& slot = slots_[find(name, hashName(name))];
  if (slot.top == nullptr || slot.top->deleted) return nullptr;
  slot.top->previous = nullptr;
  slot.top->deleted = true;
  return nullptr;
}

void MacroTable::enterBuiltins() {
  for (const BuiltinEntry& entry : kBuiltinTable) {
    MacroDefinition* d = defineMacro(entry.name);
    d->builtin = entry.code;
    d->callMarker = 1;
  }
}

std::string normalizeName(const uint8_t* text, size_t length) {
  if (length > kMacroNameMax) length = kMacroNameMax;
  std::string name;
  name.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    name.push_back(static_cast<char>(c));
  }
  while (!name.empty() && trimmed(static_cast<uint8_t>(name.back()))) name.pop_back();
  return name;
}

}  // namespace asm180::macro
