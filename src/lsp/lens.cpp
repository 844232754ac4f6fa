// How much each definition is used: the references above each label, equate, set symbol and
// macro (code lens), the definitions that nothing uses (a diagnostic tag in the open documents,
// and the list of the command asm180.unusedDefinitions).
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "lsp/answers.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;
using analysis::SymbolKind;

// The protocol's numbers: a macro is an operator among the symbols, as documentSymbol has it;
// the severity of a hint, and the tag that shows a diagnostic's text as unnecessary.
constexpr int kSymbolOperator = 25;
constexpr int kSeverityHint = 4;
constexpr int kTagUnnecessary = 1;

std::string countText(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<Answers::Defined> Answers::definedIn(const std::vector<const Run*>& runs,
                                                 const std::string& path) {
  std::vector<Defined> out;
  std::set<std::string> seen;
  for (const Run* run : runs) {
    const analysis::Analysis& a = run->analysis;
    const uint32_t file = path.empty() ? analysis::kNoFile : run->fileNumber(path);
    if (!path.empty() && file == analysis::kNoFile) continue;
    auto inScope = [&](const analysis::Place& p) {
      return p.file < a.files.size() && p.line != 0 && (path.empty() || p.file == file);
    };
    for (uint32_t k = 0; k < a.symbols.size(); ++k) {
      const analysis::Symbol& s = a.symbols[k];
      if (s.definitions.empty() || (s.kind != SymbolKind::Label && s.kind != SymbolKind::Equate &&
                                    s.kind != SymbolKind::Set))
        continue;
      const analysis::Place& at = s.definitions.front().place;
      if (!inScope(at) ||
          !seen.insert(s.name + "\n" + run->pathOf(at.file) + ":" + std::to_string(at.line) + ":" +
                       std::to_string(at.column))
               .second)
        continue;
      Defined d{run, at, s.name, symbolKindNumber(s.kind), std::string(kindText(s.kind)), {}, 0};
      const Occurrence o{Occurrence::Kind::Definition, k, 0, at.column, at.endColumn, at.produced};
      for (const SymbolPlace& p : symbolPlaces(runs, *run, o))
        if (!p.definition && p.place.line != 0) d.references.push_back(p);
      out.push_back(std::move(d));
    }
    for (uint32_t k = 0; k < a.macros.size(); ++k) {
      const analysis::Macro& m = a.macros[k];
      const std::string self = macroIdentity(*run, m);
      if (!inScope(m.place) || !seen.insert(self).second) continue;
      Defined d{run, indexOf(*run).macroNames[k], m.name, kSymbolOperator, "macro", {}, 0};
      for (const SymbolPlace& p : callPlaces(runs, *run, k))
        if (!p.definition && p.place.line != 0) d.references.push_back(p);
      // The calls in other macros' text are counted, not placed: each run that has the macro
      // made so many calls of it, of which those written in a file are references. Two runs
      // that include the macro are two programs: the count is that of the one with the most.
      for (const Run* r : runs) {
        const analysis::Analysis& other = r->analysis;
        std::vector<bool> same(other.macros.size());
        uint32_t calls = 0, written = 0;
        for (uint32_t j = 0; j < other.macros.size(); ++j)
          if ((same[j] = macroIdentity(*r, other.macros[j]) == self))
            calls += other.macros[j].calls;
        if (calls == 0) continue;
        for (const analysis::MacroCall& call : other.macroCalls)
          if (same[call.macro]) ++written;
        d.inMacroText = std::max(d.inMacroText, calls - std::min(calls, written));
      }
      out.push_back(std::move(d));
    }
  }
  return out;
}

json Answers::codeLenses(const std::vector<const Run*>& runs, const std::string& path) {
  json out = json::array();
  for (const Defined& d : definedIn(runs, path)) {
    // Text that a macro produced has no name of its own to stand above.
    if (d.place.produced) continue;
    const std::optional<Range> range = rangeOf(*d.run, d.place);
    if (!range) continue;
    // As references lists the uses: each place once, a use in macro text at its call.
    std::string title = countText(d.references.size(), "reference", "references");
    if (d.inMacroText > 0) title += ", " + countText(d.inMacroText, "call", "calls") + " in macro text";
    json command{{"title", title}, {"command", ""}};
    // The client asks for the references themselves when the lens is clicked.
    if (!d.references.empty()) {
      command["command"] = "asm180.showReferences";
      command["arguments"] =
          json::array({workspace_.uriOf(path),
                       json{{"line", range->start.line}, {"character", range->start.character}}});
    }
    out.push_back(json{{"range",
                        {{"start", {{"line", range->start.line}, {"character", range->start.character}}},
                         {"end", {{"line", range->end.line}, {"character", range->end.character}}}}},
                       {"command", std::move(command)}});
  }
  return out;
}

void Answers::addUnused(const std::string& path, const std::vector<const Run*>& runs, json& out) {
  for (const Defined& d : definedIn(runs, path)) {
    // A definition in macro text stands at the call, which is used.
    if (!d.references.empty() || d.inMacroText > 0 || d.place.produced) continue;
    json at = location(*d.run, d.place);
    if (at.is_null()) continue;
    out.push_back(json{{"range", std::move(at["range"])},
                       {"severity", kSeverityHint},
                       {"source", "asm180"},
                       {"message", d.kindText + " " + d.name + " is not used"},
                       {"tags", json::array({kTagUnnecessary})}});
  }
}

json Answers::unusedDefinitions(const std::vector<const Run*>& runs) {
  std::vector<std::tuple<std::string, uint32_t, uint32_t, json>> found;
  for (const Defined& d : definedIn(runs, "")) {
    if (!d.references.empty() || d.inMacroText > 0) continue;
    json at = location(*d.run, d.place);
    if (at.is_null()) continue;
    const std::string& file = d.run->pathOf(d.place.file);
    found.emplace_back(file, d.place.line, d.place.column,
                       json{{"name", d.name},
                            {"kind", d.kind},
                            {"containerName", d.kindText},
                            {"location", std::move(at)}});
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    return std::tie(std::get<0>(x), std::get<1>(x), std::get<2>(x)) <
           std::tie(std::get<0>(y), std::get<1>(y), std::get<2>(y));
  });
  json out = json::array();
  for (auto& entry : found) out.push_back(std::move(std::get<3>(entry)));
  return out;
}

}  // namespace asm180::lsp
