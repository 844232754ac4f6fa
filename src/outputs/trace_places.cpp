#include "outputs/trace_places.h"

namespace asm180 {

namespace {

bool inAFile(const linemap::Place& place) {
  return place.inclusion != linemap::kNowhere && place.inclusion != linemap::kCommandLine;
}

}  // namespace

UserPlace userPlace(const linemap::LineMap& map, uint32_t line, uint8_t column) {
  UserPlace at;
  const linemap::Location where = map.locate(line, column);
  const linemap::Place& place = where.origin.place;
  if (!inAFile(place)) return at;
  at.file = map.fileName(place.inclusion);
  at.line = map.lineColumn(place, false).line;
  if (where.produced && where.origin.chain != 0) {
    const linemap::Place definedAt =
        map.definitionPlace(map.chainDefinitions(where.origin.chain)[0]);
    if (inAFile(definedAt)) {
      at.definitionFile = map.fileName(definedAt.inclusion);
      at.definitionLine = map.lineColumn(definedAt, false).line;
    }
  }
  return at;
}

std::vector<SymbolRecord*> listedSymbols(SymbolTable& symbols) {
  return symbols.listedInOrder();
}

std::string symbolName(const SymbolRecord& symbol) {
  std::string name(symbol.name.data(), symbol.name.size());
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

}  // namespace asm180
