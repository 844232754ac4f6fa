#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/source_trace.h"
#include "outputs/trace_files.h"
#include "outputs/trace_places.h"
#include "settings/command.h"

namespace asm180 {

namespace {

std::string placeText(const UserPlace& at) {
  if (at.file.empty()) return "-";
  return std::string(at.file) + ":" + std::to_string(at.line);
}

// One line for each symbol of the symbol table, in its order: the name, the value, where it is
// first defined and every place that uses it, each once, in the order of the source.
void writeXref(const OutputContext& st, host::OutputFile& file) {
  const linemap::LineMap& map = *st.map;
  const std::vector<SourceEvent>& events = st.trace->events();
  std::vector<uint32_t> definition(st.symbols.size(), UINT32_MAX);
  std::vector<uint32_t> uses;  // the use events, by symbol and then in order
  for (uint32_t k = 0; k < events.size(); ++k) {
    const SourceEvent& e = events[k];
    if (e.kind == SourceEvent::Kind::Instruction || e.kind == SourceEvent::Kind::Comment ||
        e.value >= definition.size())
      continue;
    if (e.kind == SourceEvent::Kind::Use)
      uses.push_back(k);
    else if (definition[e.value] == UINT32_MAX)
      definition[e.value] = k;
  }
  std::stable_sort(uses.begin(), uses.end(),
                   [&](uint32_t a, uint32_t b) { return events[a].value < events[b].value; });

  BlockWriter out(file);
  std::unordered_set<std::string> places;
  for (const SymbolRecord* symbol : listedSymbols(st.symbols)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.text.append(symbol->name.data(), symbol->name.size());
    out.text += ' ';
    for (int shift = 12; shift >= 0; shift -= 4) out.text += kHex[(symbol->value >> shift) & 0xF];
    out.text += ' ';
    const uint32_t defined = definition[symbol->index];
    out.text += defined == UINT32_MAX
                    ? std::string("-")
                    : placeText(userPlace(map, events[defined].line, events[defined].column));
    auto first =
        std::lower_bound(uses.begin(), uses.end(), symbol->index,
                         [&](uint32_t k, uint32_t index) { return events[k].value < index; });
    places.clear();
    for (auto k = first; k != uses.end() && events[*k].value == symbol->index; ++k) {
      std::string place = placeText(userPlace(map, events[*k].line, events[*k].column));
      if (!places.insert(place).second) continue;
      out.text += ' ';
      out.text += place;
    }
    if (places.empty()) out.text += " unused";
    out.text += '\n';
    out.flushIfFull();
  }
  out.flush();
}

}  // namespace

OutputTakes CrossReference::start(OutputContext& context) {
  return startFile(context, settings::xrefName(settings_, context.names));
}

void CrossReference::complete() {
  writeXref(*context_, *file_);
  file_->close();
}

}  // namespace asm180
