// The macro table: every name the preprocessor knows, with the stack of definitions that
// pushdef builds over a name, and the store that holds the macro bodies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace asm180::macro {

// Every text held in memory ends with this byte (Ctrl-Z).
constexpr uint8_t kEndMarker = 26;
// Macro names are significant to this many characters.
constexpr size_t kMacroNameMax = 33;

enum BuiltinCode : uint8_t {
  BuiltinNone = 0,
  BuiltinChangequote = 1,
  BuiltinChangecom = 2,
  BuiltinDeer = 3,
  BuiltinDefine = 4,
  BuiltinDefn = 5,
  BuiltinDivert = 6,
  BuiltinDivnum = 7,
  BuiltinDnl = 8,
  BuiltinDumpdef = 9,
  BuiltinErrprint = 10,
  BuiltinEval = 11,
  BuiltinIfdef = 12,
  BuiltinIfelse = 13,
  BuiltinInclude = 14,
  BuiltinIner = 15,
  BuiltinIndex = 16,
  BuiltinLen = 17,
  BuiltinMacroexit = 18,
  BuiltinMacrowrap = 19,
  BuiltinMaketemp = 20,
  BuiltinPopdef = 21,
  BuiltinPushdef = 22,
  BuiltinShift = 23,
  BuiltinSinclude = 24,
  BuiltinSubstr = 25,
  BuiltinSyscmd = 26,
  BuiltinTraceoff = 27,
  BuiltinTraceon = 28,
  BuiltinTranslit = 29,
  BuiltinUndefine = 30,
  BuiltinUndivert = 31,
  BuiltinMacro = 32,
  BuiltinChangemacroprefix = 33,
};

struct BuiltinEntry {
  std::string_view name;
  uint8_t code;
};

// The built-ins in the order they are entered at the start of a run.
constexpr std::array<BuiltinEntry, 33> kBuiltinTable{{
    {"changequote", BuiltinChangequote},
    {"changemacroprefix", BuiltinChangemacroprefix},
    {"dumpdef", BuiltinDumpdef},
    {"pushdef", BuiltinPushdef},
    {"defn", BuiltinDefn},
    {"traceoff", BuiltinTraceoff},
    {"eval", BuiltinEval},
    {"ifdef", BuiltinIfdef},
    {"syscmd", BuiltinSyscmd},
    {"traceon", BuiltinTraceon},
    {"translit", BuiltinTranslit},
    {"undefine", BuiltinUndefine},
    {"include", BuiltinInclude},
    {"iner", BuiltinIner},
    {"len", BuiltinLen},
    {"macroexit", BuiltinMacroexit},
    {"macrowrap", BuiltinMacrowrap},
    {"changecom", BuiltinChangecom},
    {"ifelse", BuiltinIfelse},
    {"deer", BuiltinDeer},
    {"define", BuiltinDefine},
    {"divert", BuiltinDivert},
    {"divnum", BuiltinDivnum},
    {"maketemp", BuiltinMaketemp},
    {"popdef", BuiltinPopdef},
    {"index", BuiltinIndex},
    {"shift", BuiltinShift},
    {"dnl", BuiltinDnl},
    {"sinclude", BuiltinSinclude},
    {"substr", BuiltinSubstr},
    {"errprint", BuiltinErrprint},
    {"undivert", BuiltinUndivert},
    {"macro", BuiltinMacro},
}};

// One definition of a name. The nodes of one name form the pushdef stack through previous.
struct MacroDefinition {
  MacroDefinition* previous = nullptr;
  uint8_t callMarker = 1;
  // The lower-case name followed by the end marker, so that $0 can read it as a text.
  std::array<uint8_t, kMacroNameMax + 1> name{};
  uint8_t nameLength = 0;
  const uint8_t* body = nullptr;  // ends with the end marker; none for a built-in
  uint8_t builtin = BuiltinNone;
  bool lineForm = false;
  bool deleted = false;
  uint16_t bodyLength = 0;  // characters of the body, without its end marker
  uint32_t definition = 0;  // the line map's record of the define that made it; 0 for none

  std::string_view nameText() const {
    return {reinterpret_cast<const char*>(name.data()), nameLength};
  }
};

// Bodies packed into large blocks that live until the end of the run, so that an expansion in
// progress keeps reading its text after the definition has been replaced.
class BodyStore {
 public:
  static constexpr size_t kBlockSize = 16384;
  // Both return the stored text, which ends with the end marker.
  const uint8_t* storeBody(const uint8_t* text, size_t length);
  const uint8_t* storeLineBody(const uint8_t* text, size_t length);
  size_t bytesTaken() const { return blocks_.size() * kBlockSize; }

 private:
  struct Block {
    std::array<uint8_t, kBlockSize> bytes;
    uint16_t used = 0;
  };
  uint8_t* room(size_t length);
  std::vector<std::unique_ptr<Block>> blocks_;
};

// Names are hashed, so a lookup costs the same for the ten-thousandth name as for the tenth
// whatever order the names were defined in. Each hash entry holds the top node of a name;
// nodes are never freed, and popdef and undefine only relink or mark them.
class MacroTable {
 public:
  MacroTable();
  // Each name is lower case and at most 33 characters (see normalizeName).
  MacroDefinition* lookupMacro(std::string_view name) const;
  MacroDefinition* defineMacro(std::string_view name);
  MacroDefinition* pushDefinition(std::string_view name);
  MacroDefinition* popDefinition(std::string_view name);
  MacroDefinition* undefineMacro(std::string_view name);
  // Enters the 33 built-ins in their stored order.
  void enterBuiltins();
  size_t nodeCount() const { return nodes_.size(); }
  // False when no name of this length, first and last character (lower case) was ever
  // entered: a quick answer for the names of ordinary text.
  bool mayBeDefined(size_t length, uint8_t first, uint8_t last) const {
    size_t bit = (length * 4099u + first * 131u + last) & 0xFFFFu;
    return (filter_[bit >> 6] & (uint64_t{1} << (bit & 63))) != 0;
  }

 private:
  struct Slot {
    MacroDefinition* top = nullptr;
    uint32_t hash = 0;
  };
  static uint32_t hashName(std::string_view name);
  // The slot of the name, or the empty slot where it would go.
  size_t find(std::string_view name, uint32_t hash) const;
  MacroDefinition* newNode(std::string_view name);
  void grow();

  // One bit for every (length, first, last character) class of the names entered, so that most
  // names of the input, which are not macros, are turned away without hashing.
  static size_t filterIndex(std::string_view name) {
    auto first = static_cast<uint8_t>(name.front()), last = static_cast<uint8_t>(name.back());
    return (name.size() * 4099u + first * 131u + last) & 0xFFFFu;  // as in mayBeDefined
  }
  std::vector<uint64_t> filter_ = std::vector<uint64_t>(1024);
  std::vector<Slot> slots_;
  size_t used_ = 0;
  std::deque<MacroDefinition> nodes_;
};

// Turns argument 1 of a built-in into a table name: at most 33 characters, A to Z folded to
// lower case, trailing control characters and blanks cut off.
std::string normalizeName(const uint8_t* text, size_t length);

}  // namespace asm180::macro
