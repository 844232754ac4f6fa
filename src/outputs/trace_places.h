// What the debugging file (--sld) and the cross-reference (--xref) share: the places that pass
// 1 noted, mapped through the line map to the line of the user's own file, and the symbols of
// the symbol table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "lex/symbol_table.h"
#include "linemap/line_map.h"

namespace asm180 {

// Where a line and column of the assembler's input came from, in the user's files.
struct UserPlace {
  std::string_view file;  // empty when not known
  uint32_t line = 0;
  // For text a macro produced: the define of the outermost macro (empty and 0 otherwise, and
  // for a macro of the command line).
  std::string_view definitionFile;
  uint32_t definitionLine = 0;
};

UserPlace userPlace(const linemap::LineMap& map, uint32_t line, uint8_t column);

// The symbols of the listing's symbol table, in its order.
std::vector<SymbolRecord*> listedSymbols(SymbolTable& symbols);

// A symbol's name without the blanks that pad it.
std::string symbolName(const SymbolRecord& symbol);

// Collects text and writes it in blocks; a short write is fatal, as for the object file.
class BlockWriter {
 public:
  explicit BlockWriter(host::OutputFile& file) : file_(file) {}
  std::string text;
  void flushIfFull() {
    if (text.size() >= kBlock) flush();
  }
  void flush() {
    if (file_.write(text.data(), text.size()) < text.size())
      host::throwIoError(file_.name(), file_.lastWriteError());
    text.clear();
  }

 private:
  static constexpr size_t kBlock = 65536;
  host::OutputFile& file_;
};

}  // namespace asm180
