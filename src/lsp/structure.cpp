// The shape of a program: its call hierarchy, found from the targets that the CALL, JP, JR,
// DJNZ and RST instructions were assembled with, and the folds of a file (macro definitions,
// ifdef and ifelse blocks, comment blocks, segments).
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "lsp/answer_support.h"
#include "lsp/answers.h"
#include "timing/timing.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;
using analysis::Place;
using analysis::Symbol;
using analysis::SymbolKind;
using support::lineKey;
using support::toJson;

constexpr int kSymbolFunction = 12;

// The address that a CALL, JP, JR, DJNZ or RST at `address` goes to, from its bytes; none for
// another instruction, and for JP (HL), whose target the code does not hold.
std::optional<uint16_t> branchTarget(std::span<const uint8_t> b, uint16_t address) {
  if (b.empty()) return std::nullopt;
  const uint8_t op = b[0];
  const bool absolute = op == 0xCD || op == 0xC3 || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC2;
  if (absolute && b.size() == 3) return static_cast<uint16_t>(b[1] | b[2] << 8);
  const bool relative =
      op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38;
  if (relative && b.size() == 2)
    return static_cast<uint16_t>(address + 2 + static_cast<int8_t>(b[1]));
  if ((op & 0xC7) == 0xC7 && b.size() == 1) return static_cast<uint16_t>(op & 0x38);
  return std::nullopt;
}

// The program's flow as its statements give it: where each label's routine begins, and where
// each branch goes. A routine runs from the statement at its label through those after it in
// the order of the input, to its first JP, JR or RET that no condition decides, within the
// opening of the file it begins in.
struct Flow {
  struct Branch {
    uint32_t statement;
    uint32_t label;  // the label it goes to
  };
  std::vector<Branch> branches;               // in the order of the statements
  std::map<uint32_t, uint32_t> routineStart;  // label -> its first statement
  std::vector<uint32_t> blockStart;           // statement -> the first of its run of statements
  std::vector<std::pair<uint32_t, uint32_t>> starts;  // (first statement, label), sorted

  // The labels whose routines hold a statement.
  std::vector<uint32_t> labelsHolding(uint32_t statement) const {
    std::vector<uint32_t> labels;
    auto from = std::lower_bound(starts.begin(), starts.end(),
                                 std::make_pair(blockStart[statement], uint32_t{0}));
    for (auto it = from; it != starts.end() && it->first <= statement; ++it)
      labels.push_back(it->second);
    return labels;
  }
  // The end of a label's routine, one past its last statement.
  uint32_t routineEnd(uint32_t first) const {
    uint32_t end = first + 1;
    while (end < blockStart.size() && blockStart[end] == blockStart[first]) ++end;
    return end;
  }
};

// An instruction (not a data directive, which stands at its line) that no condition lets the
// program pass: JP, JR, JP (HL), RET, RETI, RETN.
bool endsRoutine(const analysis::Statement& s, std::span<const uint8_t> bytes) {
  if (s.place.column == 0) return false;
  const std::optional<timing::InstructionTiming> t = timing::timeInstruction(bytes);
  return t && (t->flow == timing::Flow::Jump || t->flow == timing::Flow::Return);
}

Flow flowOf(const analysis::Analysis& a, const Index& index) {
  Flow flow;
  const std::vector<analysis::Statement>& statements = a.statements;
  flow.blockStart.resize(statements.size());
  for (uint32_t k = 0; k < statements.size(); ++k) {
    const bool starts = k == 0 ||
                        statements[k - 1].place.inclusion != statements[k].place.inclusion ||
                        endsRoutine(statements[k - 1], a.statementBytes(statements[k - 1]));
    flow.blockStart[k] = starts ? k : flow.blockStart[k - 1];
  }
  // Each label at the statement that its line begins and its object address names.
  std::multimap<uint16_t, uint32_t> labelsAt;
  for (uint32_t s = 0; s < a.symbols.size(); ++s) {
    const Symbol& symbol = a.symbols[s];
    if (symbol.kind != SymbolKind::Label || !symbol.defined || symbol.definitions.empty()) continue;
    const analysis::Definition& d = symbol.definitions.front();
    const uint16_t address = static_cast<uint16_t>(d.value + d.origin);
    labelsAt.emplace(address, s);
    auto first = std::lower_bound(
        statements.begin(), statements.end(), d.inputLine,
        [](const analysis::Statement& st, uint32_t line) { return st.inputLine < line; });
    if (first == statements.end() || first->address != address ||
        first->place.inclusion != d.place.inclusion)
      continue;
    const auto k = static_cast<uint32_t>(first - statements.begin());
    flow.routineStart[s] = k;
    flow.starts.emplace_back(k, s);
  }
  std::sort(flow.starts.begin(), flow.starts.end());
  for (uint32_t k = 0; k < statements.size(); ++k) {
    const analysis::Statement& st = statements[k];
    if (st.place.column == 0) continue;
    const std::optional<uint16_t> target = branchTarget(a.statementBytes(st), st.address);
    if (!target) continue;
    auto [from, to] = labelsAt.equal_range(*target);
    if (from == to) continue;
    // Of labels at one address, the one the operand names; else the first defined.
    uint32_t chosen = from->second;
    for (auto it = from; it != to; ++it)
      if (a.symbols[it->second].definitions.front().inputLine <
          a.symbols[chosen].definitions.front().inputLine)
        chosen = it->second;
    if (auto line = index.byLine.find(lineKey(st.place.file, st.place.line));
        line != index.byLine.end())
      for (const Occurrence& o : line->second)
        for (auto it = from; it != to; ++it)
          if (o.kind == Occurrence::Kind::Use && o.target == it->second) chosen = it->second;
    flow.branches.push_back({k, chosen});
  }
  return flow;
}

// Editor lines, each without its line end: as the protocol counts them (LF, CR LF or CR).
std::vector<std::string_view> editorLines(const std::string& t) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t k = 0; k <= t.size(); ++k) {
    if (k < t.size() && t[k] != '\n' && t[k] != '\r') continue;
    lines.push_back(std::string_view(t).substr(start, k - start));
    if (k + 1 < t.size() && t[k] == '\r' && t[k + 1] == '\n') ++k;
    start = k + 1;
  }
  return lines;
}

bool isCommentLine(std::string_view line) {
  const size_t k = line.find_first_not_of(" \t");
  return k != std::string_view::npos && line[k] == ';';
}

}  // namespace

json Answers::callItem(const Run& run, uint32_t symbol) {
  const Symbol& s = run.analysis.symbols[symbol];
  if (s.definitions.empty()) return nullptr;
  const Place& at = s.definitions.front().place;
  const std::optional<Range> name = rangeOf(run, at);
  if (!name) return nullptr;
  Place whole = at;
  whole.column = whole.endColumn = 0;
  Range line = rangeOf(run, whole).value_or(*name);
  line.start.character = 0;
  if (support::before(line.end, name->end)) line.end = name->end;
  return json{{"name", writtenName(run, s)},
              {"kind", kSymbolFunction},
              {"detail", std::string(run.analysis.fileName(at)) + ":" + std::to_string(at.line)},
              {"uri", workspace_.uriOf(run.pathOf(at.file))},
              {"range", toJson(line)},
              {"selectionRange", toJson(*name)},
              {"data", {{"symbol", s.name}}}};
}

json Answers::prepareCallHierarchy(const Run& run, const std::string& path, Position position) {
  const Found found = find(run, path, position);
  if (found.file == analysis::kNoFile) return nullptr;
  const analysis::Analysis& a = run.analysis;
  auto itemOf = [&](uint32_t symbol) -> json {
    json item = callItem(run, symbol);
    return item.is_null() ? item : json::array({std::move(item)});
  };
  if (const Occurrence* o = found.occurrence;
      o != nullptr &&
      (o->kind == Occurrence::Kind::Definition || o->kind == Occurrence::Kind::Use) &&
      a.symbols[o->target].kind == SymbolKind::Label && a.symbols[o->target].defined)
    return itemOf(o->target);
  // A branch whose operand names no label (RST 38H, CALL 0100H): the label it goes to.
  const Index& index = indexOf(run);
  auto it = index.statements.find(lineKey(found.file, found.line));
  if (it == index.statements.end()) return nullptr;
  const Flow flow = flowOf(a, index);
  for (const Flow::Branch& b : flow.branches)
    if (std::find(it->second.begin(), it->second.end(), b.statement) != it->second.end())
      return itemOf(b.label);
  return nullptr;
}

namespace {

// The symbol an item of the call hierarchy names.
std::optional<uint32_t> itemSymbol(const Index& index, const json& item) {
  std::string name;
  if (item.is_object() && item.contains("data") && item["data"].is_object() &&
      item["data"].contains("symbol") && item["data"]["symbol"].is_string())
    name = item["data"]["symbol"].get<std::string>();
  auto it = index.symbols.find(name);
  if (it == index.symbols.end()) return std::nullopt;
  return it->second;
}

}  // namespace

json Answers::incomingCalls(const std::vector<const Run*>& runs, const Run& run, const json& item) {
  json out = json::array();
  const std::optional<uint32_t> target = itemSymbol(indexOf(run), item);
  if (!target) return out;
  const Symbol& s = run.analysis.symbols[*target];
  const Place& defined = s.definitions.front().place;
  const std::string self = run.pathOf(defined.file) + ":" + std::to_string(defined.line);
  // Each caller once, with every place where it calls, in every run that has the label.
  std::map<std::string, std::pair<json, std::vector<json>>> callers;
  std::vector<std::string> order;
  std::set<std::string> seen;
  for (const Run* r : runs) {
    const Index& index = indexOf(*r);
    auto it = index.symbols.find(s.name);
    if (it == index.symbols.end()) continue;
    const Symbol& other = r->analysis.symbols[it->second];
    if (other.definitions.empty()) continue;
    const Place& p = other.definitions.front().place;
    if (r->pathOf(p.file) + ":" + std::to_string(p.line) != self) continue;
    const Flow flow = flowOf(r->analysis, index);
    for (const Flow::Branch& b : flow.branches) {
      if (b.label != it->second) continue;
      const Place& site = r->analysis.statements[b.statement].place;
      const std::optional<Range> range = siteRange(*r, site, it->second);
      if (!range) continue;
      for (uint32_t caller : flow.labelsHolding(b.statement)) {
        json from = callItem(*r, caller);
        if (from.is_null()) continue;
        const std::string key = from["uri"].get<std::string>() + from["range"].dump();
        if (!seen.insert(key + toJson(*range).dump()).second) continue;
        auto [entry, added] = callers.try_emplace(key, std::move(from), std::vector<json>{});
        if (added) order.push_back(key);
        entry->second.second.push_back(toJson(*range));
      }
    }
  }
  for (const std::string& key : order)
    out.push_back(json{{"from", callers[key].first}, {"fromRanges", callers[key].second}});
  return out;
}

json Answers::outgoingCalls(const Run& run, const json& item) {
  json out = json::array();
  const Index& index = indexOf(run);
  const std::optional<uint32_t> symbol = itemSymbol(index, item);
  if (!symbol) return out;
  const Flow flow = flowOf(run.analysis, index);
  auto start = flow.routineStart.find(*symbol);
  if (start == flow.routineStart.end()) return out;
  const uint32_t end = flow.routineEnd(start->second);
  std::map<uint32_t, size_t> entries;  // target label -> its entry in out
  for (const Flow::Branch& b : flow.branches) {
    if (b.statement < start->second || b.statement >= end) continue;
    const std::optional<Range> range =
        siteRange(run, run.analysis.statements[b.statement].place, b.label);
    if (!range) continue;
    auto it = entries.find(b.label);
    if (it == entries.end()) {
      json to = callItem(run, b.label);
      if (to.is_null()) continue;
      it = entries.emplace(b.label, out.size()).first;
      out.push_back(json{{"to", std::move(to)}, {"fromRanges", json::array()}});
    }
    out[it->second]["fromRanges"].push_back(toJson(*range));
  }
  return out;
}

std::optional<Range> Answers::siteRange(const Run& run, const Place& site, uint32_t label) {
  // The label as the operand writes it, else the instruction (or the macro call that made it).
  const Index& index = indexOf(run);
  if (auto line = index.byLine.find(lineKey(site.file, site.line)); line != index.byLine.end())
    for (const Occurrence& o : line->second)
      if (o.kind == Occurrence::Kind::Use && o.target == label && !o.produced &&
          o.column >= site.column) {
        Place use = site;
        use.column = o.column;
        use.endColumn = o.endColumn;
        return rangeOf(run, use);
      }
  return rangeOf(run, site);
}

json Answers::foldingRanges(const Run* run, const std::string& path) {
  json out = json::array();
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (!text) return out;
  std::set<std::tuple<uint32_t, uint32_t, std::string>> folds;  // start, end, kind
  const std::vector<std::string_view> lines = editorLines(text->bytes());
  for (uint32_t k = 0; k < lines.size();) {
    uint32_t end = k;
    while (end < lines.size() && isCommentLine(lines[end])) ++end;
    if (end > k + 1) folds.insert({k, end - 1, "comment"});
    k = end > k ? end : k + 1;
  }
  const uint32_t file = run != nullptr ? run->fileNumber(path) : analysis::kNoFile;
  if (file != analysis::kNoFile) {
    const analysis::Analysis& a = run->analysis;
    auto lineOf = [&](const Place& place) -> std::optional<uint32_t> {
      if (place.file != file) return std::nullopt;
      const std::optional<Range> range = rangeOf(*run, place);
      return range ? std::optional<uint32_t>(range->start.line) : std::nullopt;
    };
    // A define, pushdef, macro, ifdef or ifelse written over several lines.
    for (const analysis::BuiltinCall& call : a.builtinCalls) {
      static constexpr std::string_view kFolded[] = {"define", "pushdef", "macro", "ifdef",
                                                     "ifelse"};
      if (std::find(std::begin(kFolded), std::end(kFolded), call.name) == std::end(kFolded))
        continue;
      const std::optional<uint32_t> from = lineOf(call.place), to = lineOf(call.end);
      if (from && to && *to > *from) folds.insert({*from, *to, ""});
    }
    // A segment's part of the file: from the line that switches to it to the line before the
    // next switch in the file, or to the file's last line that holds anything.
    std::vector<uint32_t> switches;
    for (const Place& p : a.segmentSwitches)
      if (const std::optional<uint32_t> line = lineOf(p)) switches.push_back(*line);
    std::sort(switches.begin(), switches.end());
    switches.erase(std::unique(switches.begin(), switches.end()), switches.end());
    uint32_t last = static_cast<uint32_t>(lines.size());
    while (last > 0 && lines[last - 1].find_first_not_of(" \t\f") == std::string_view::npos) --last;
    for (size_t k = 0; k < switches.size(); ++k) {
      const uint32_t end = k + 1 < switches.size() ? switches[k + 1] - 1 : last - 1;
      if (last > 0 && end > switches[k]) folds.insert({switches[k], end, "region"});
    }
  }
  for (const auto& [start, end, kind] : folds) {
    json fold{{"startLine", start}, {"endLine", end}};
    if (!kind.empty()) fold["kind"] = kind;
    out.push_back(std::move(fold));
  }
  return out;
}

}  // namespace asm180::lsp
