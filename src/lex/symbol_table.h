// The symbol table: reserved words, segment names and every name read from the source.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "lex/token.h"

namespace asm180 {

// What a name stands for, as its symbol record keeps it: the token that the lexer delivers
// for the name. A reserved word's code is the keyword's own token code; the others are
// these three.
enum class SymbolCode : uint8_t {
  Segment = codeNumber(TokenCode::TokDirCode),        // a segment name switches like .CODE
  Symbol = codeNumber(TokenCode::TokSymbol),          // used in an expression, or defined
  Identifier = codeNumber(TokenCode::TokIdentifier),  // only read so far
};

// The token a name with this code reads as.
constexpr TokenCode tokenCode(SymbolCode code) {
  return static_cast<TokenCode>(code);
}
// The code of a reserved word that reads as the keyword token.
constexpr SymbolCode keywordCode(TokenCode keyword) {
  return static_cast<SymbolCode>(keyword);
}

// Upper-cases, cuts to 8 characters and pads with blanks.
SymbolName makeSymbolName(std::string_view text);

// Bucket class of a character: other characters 0, digits 1-10, A-K 11-21, L-Z 23-37.
uint8_t CharClass(char c);

// The kinds of symbol record.
constexpr uint8_t kUserSymbol = 0;
constexpr uint8_t kReservedWord = 2;  // also a segment name

struct SymbolRecord {
  SymbolName name{};
  SymbolCode code = SymbolCode::Identifier;
  bool valueKnown = false;
  bool defined = false;
  bool redefinable = true;
  uint8_t level = 1;
  uint8_t kind = kUserSymbol;
  uint16_t value = 0;
  uint8_t segmentIndex = 0;    // segment names only
  bool inSymbolFile = false;   // placed here, the record packs into 24 bytes
  uint16_t segmentOrigin = 0;  // segment names only
  uint32_t index = 0;  // record number, a stable handle for the expression file

  // A defined symbol of the program: one that the listing's symbol table shows, and with it
  // the symbol file, the source-level debugging file and the cross-reference.
  bool listed() const { return code == SymbolCode::Symbol && defined; }
  // A name of the program, defined or only used, or a segment's.
  bool ofProgram() const { return code == SymbolCode::Symbol || code == SymbolCode::Segment; }
};

// Records are never moved or freed during a run, so pointers to them stay valid.
// Lookups are hashed on the whole name; the listing order is produced when it is asked for.
class SymbolTable {
 public:
  void clear();
  // With insert, a missing name is entered with the defaults of SymbolRecord.
  SymbolRecord* lookup(const SymbolName& name, bool insert) {
    uint64_t key;
    std::memcpy(&key, name.data(), sizeof key);
    RecentName& recent = recentSlot(key);
    if (recent.key == key && recent.record != nullptr) return recent.record;
    SymbolRecord* r = find(key, insert);
    if (r != nullptr) recent = RecentName{key, r};
    return r;
  }
  // The record of a name looked up lately, held as a word in memory order; nullptr when it
  // must be looked up.
  SymbolRecord* recentRecord(uint64_t key) {
    const RecentName& recent = recentSlot(key);
    return recent.key == key ? recent.record : nullptr;
  }
  SymbolRecord& record(uint32_t index) {
    return blocks_[index / kBlockRecords][index % kBlockRecords];
  }
  size_t size() const { return count_; }
  // Every listed record (SymbolRecord::listed), by CharClass of the first character, then of
  // the second, then by name.
  std::vector<SymbolRecord*> listedInOrder() { return inListingOrder(&SymbolRecord::listed); }
  // The records for which `keep` holds, in the same order.
  std::vector<SymbolRecord*> inListingOrder(bool (SymbolRecord::*keep)() const);

 private:
  // Open addressing. A slot holds 32 bits of the name's hash beside the record number, so
  // that a probe reads the record only when the name is most likely found; small slots keep
  // the table of a large program in the caches.
  struct Slot {
    uint32_t tag = 0;    // the upper half of the hash
    uint32_t entry = 0;  // record index + 1, 0 for an empty slot
  };
  void grow();
  SymbolRecord* find(uint64_t key, bool insert);

  // The names looked up last, by a few bits of their hash. A source mostly refers to names
  // it has just used (its mnemonics and registers, labels a few lines away), so most lookups
  // end here, in a table that stays in the first-level cache, and not in a slot of a table
  // of megabytes.
  struct RecentName {
    uint64_t key = 0;
    SymbolRecord* record = nullptr;
  };
  static constexpr size_t kRecentNames = 1024;  // the top ten bits of a hash pick one
  std::array<RecentName, kRecentNames> recent_{};
  // One multiplication carries every byte of the name into the top bits.
  RecentName& recentSlot(uint64_t key) { return recent_[(key * 0x9E3779B97F4A7C15u) >> 54]; }

  // The records live in blocks that never move; a power of two keeps record() a shift.
  static constexpr size_t kBlockRecords = 1024;
  std::vector<std::unique_ptr<SymbolRecord[]>> blocks_;
  size_t count_ = 0;
  std::vector<Slot> slots_;
};

// Enters the reserved words (called after clear(), at the start of pass 1), and with
// undocumented the names of the Z80's undocumented instructions and registers too.
void loadKeywords(SymbolTable& table, bool undocumented = false);

}  // namespace asm180
