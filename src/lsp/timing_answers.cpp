// How long the code takes, as the editor shows it: the size and states of a statement in its
// hover, the sums of a selection (asm180/timing), and the inlay hints at the ends of the lines.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "lsp/answers.h"
#include "timing/timing.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;
using analysis::Statement;
using timing::Flow;

// A routine is followed this far from its label to its RET or JP; beyond that it is no routine.
constexpr size_t kRoutineMax = 1000;
// The bytes an address hint shows.
constexpr size_t kHintBytes = 8;

json toJson(Position p) {
  return json{{"line", p.line}, {"character", p.character}};
}

struct Cpu {
  const char* name;
  timing::States timing::InstructionTiming::*states;
  timing::Sum timing::SelectionTiming::*sum;
};
constexpr Cpu kZ80{"Z80", &timing::InstructionTiming::z80, &timing::SelectionTiming::z80};
constexpr Cpu kHd64180{"HD64180", &timing::InstructionTiming::hd64180,
                       &timing::SelectionTiming::hd64180};

std::vector<Cpu> shownCpus(TimingShown shown) {
  switch (shown) {
    case TimingShown::Z80: return {kZ80};
    case TimingShown::Hd64180: return {kHd64180};
    default: return {kZ80, kHd64180};
  }
}

std::string bytesText(size_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

bool isData(const Statement& s) {
  // The run in memory places an instruction at its column, a data statement at its line.
  return s.place.column == 0;
}

// "Z80 10 (17 taken)", "HD64180 12 (14 repeating)", "not on the Z80".
std::string statesText(const timing::InstructionTiming& t, const Cpu& cpu) {
  const timing::States& s = t.*cpu.states;
  if (!s.known()) return std::string("not on the ") + cpu.name;
  std::string text = std::string(cpu.name) + " " + std::to_string(s.states);
  if (timing::conditional(t.flow)) text += " (" + std::to_string(s.taken) + " taken)";
  if (t.flow == Flow::Repeat) text += " (" + std::to_string(s.taken) + " repeating)";
  return text;
}

// "Z80 10/17", "Z80 none".
std::string shortStatesText(const timing::InstructionTiming& t, const Cpu& cpu) {
  const timing::States& s = t.*cpu.states;
  if (!s.known()) return std::string(cpu.name) + " none";
  std::string text = std::string(cpu.name) + " " + std::to_string(s.states);
  if (timing::conditional(t.flow) || t.flow == Flow::Repeat) text += "/" + std::to_string(s.taken);
  return text;
}

// "Z80 155 (160 with the last branch taken)", "Z80 unknown".
std::string sumText(const timing::SelectionTiming& t, const Cpu& cpu) {
  const timing::Sum& s = t.*cpu.sum;
  if (!s.complete) return std::string(cpu.name) + " unknown";
  std::string text = std::string(cpu.name) + " " + std::to_string(s.notTaken);
  if (t.conditionalBranch)
    text += " (" + std::to_string(s.lastTaken) + " with the last branch taken)";
  return text;
}

// "Z80 155/160", "Z80 ?".
std::string shortSumText(const timing::SelectionTiming& t, const Cpu& cpu) {
  const timing::Sum& s = t.*cpu.sum;
  if (!s.complete) return std::string(cpu.name) + " ?";
  std::string text = std::string(cpu.name) + " " + std::to_string(s.notTaken);
  if (t.conditionalBranch) text += "/" + std::to_string(s.lastTaken);
  return text;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

json sumJson(const timing::Sum& s) {
  return json{{"notTaken", s.notTaken}, {"lastTaken", s.lastTaken}, {"complete", s.complete}};
}

timing::TimedStatement timed(const analysis::Analysis& a, const Statement& s, bool withMark) {
  return {a.statementBytes(s), !isData(s), withMark ? a.statementComment(s) : std::string_view()};
}

// The statements of a line that belong to the first opening of its file among them: a file
// included twice has each line's statements twice, at two addresses.
std::vector<uint32_t> firstOpening(const analysis::Analysis& a, const std::vector<uint32_t>& all) {
  std::vector<uint32_t> kept;
  for (uint32_t k : all)
    if (a.statements[k].place.inclusion == a.statements[all.front()].place.inclusion)
      kept.push_back(k);
  return kept;
}

}  // namespace

Presentation presentationOf(const json& settings, const Presentation& current) {
  if (!settings.is_object()) return current;
  if (auto nested = settings.find("asm180"); nested != settings.end() && nested->is_object())
    return presentationOf(*nested, current);
  Presentation p;
  p.unusedTags = current.unusedTags;
  if (auto it = settings.find("timing"); it != settings.end() && it->is_string()) {
    std::string value = it->get<std::string>();
    for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (value == "z80") p.timing = TimingShown::Z80;
    if (value == "hd64180") p.timing = TimingShown::Hd64180;
  }
  if (auto it = settings.find("inlayHints"); it != settings.end() && it->is_object()) {
    auto on = [&](const char* name) {
      auto kind = it->find(name);
      return kind != it->end() && kind->is_boolean() && kind->get<bool>();
    };
    p.addressHints = on("addresses");
    p.stateHints = on("states");
    p.routineHints = on("routineTotals");
  }
  return p;
}

std::string Answers::statementNote(const analysis::Analysis& a, const Statement& statement) {
  std::string note = "; " + bytesText(statement.byteCount);
  if (isData(statement)) return note;
  const std::optional<timing::InstructionTiming> t =
      timing::timeInstruction(a.statementBytes(statement));
  if (!t) return note + ", no timing";
  for (const Cpu& cpu : shownCpus(presentation_.timing)) note += ", " + statesText(*t, cpu);
  return note;
}

std::string Answers::statementsNote(const analysis::Analysis& a,
                                    const std::vector<uint32_t>& statements) {
  const std::vector<uint32_t> kept = firstOpening(a, statements);
  if (kept.size() < 2) return "";
  std::vector<timing::TimedStatement> list;
  for (uint32_t k : kept) list.push_back(timed(a, a.statements[k], true));
  const timing::SelectionTiming t = timing::timeSelection(list);
  std::string note = "; in all: " + bytesText(t.bytes);
  for (const Cpu& cpu : shownCpus(presentation_.timing)) note += ", " + sumText(t, cpu);
  return note;
}

json Answers::timing(const Run* run, const std::string& path, const Range& range) {
  const uint32_t file = run != nullptr ? run->fileNumber(path) : analysis::kNoFile;
  const std::shared_ptr<const Text> text = workspace_.text(path);
  std::vector<timing::TimedStatement> list;
  if (file != analysis::kNoFile && text) {
    const analysis::Analysis& a = run->analysis;
    const size_t from = text->offsetAt(range.start, encoding_);
    const size_t to = std::max(from, text->offsetAt(range.end, encoding_));
    const uint32_t first = text->lineColumnAt(from).line;
    const linemap::LineColumn end = text->lineColumnAt(to);
    // A selection that ends at the start of a line leaves that line out.
    const uint32_t last = to > from && end.column == 1 && end.line > first ? end.line - 1 : end.line;
    uint32_t inclusion = analysis::kNoFile;
    for (const Statement& s : a.statements) {
      if (s.place.file != file || s.place.line < first || s.place.line > last) continue;
      if (inclusion == analysis::kNoFile) inclusion = s.place.inclusion;
      if (s.place.inclusion == inclusion) list.push_back(timed(a, s, true));
    }
  }
  const timing::SelectionTiming t = timing::timeSelection(list);
  return json{{"statements", list.size()},
              {"bytes", t.bytes},
              {"conditionalBranch", t.conditionalBranch},
              {"z80", sumJson(t.z80)},
              {"hd64180", sumJson(t.hd64180)}};
}

json Answers::inlayHints(const Run& run, const std::string& path, const Range& range) {
  json out = json::array();
  const Presentation& p = presentation_;
  const uint32_t file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if ((!p.addressHints && !p.stateHints && !p.routineHints) || file == analysis::kNoFile || !text)
    return out;
  const analysis::Analysis& a = run.analysis;
  const Index& index = indexOf(run);
  const std::vector<Cpu> cpus = shownCpus(p.timing);
  const uint32_t first = text->lineColumnAt(text->offsetAt(range.start, encoding_)).line;
  const uint32_t last = text->lineColumnAt(text->offsetAt(range.end, encoding_)).line;
  for (uint32_t line = first; line <= last && line != 0; ++line) {
    // Every hint of a line stands at its end, after its comment.
    json position;
    auto hint = [&](std::string label, std::string tooltip) {
      if (position.is_null()) {
        const size_t start = text->offsetOfLineColumn(line, 1);
        position = toJson(text->positionAt(
            text->lineStartAround(start) + text->lineAround(start).size(), encoding_));
      }
      out.push_back(json{{"position", position},
                         {"label", std::move(label)},
                         {"tooltip", std::move(tooltip)},
                         {"paddingLeft", true}});
    };
    if (auto it = index.statements.find(lineKey(file, line)); it != index.statements.end()) {
      const std::vector<uint32_t> kept = firstOpening(a, it->second);
      if (p.addressHints) {
        char head[16];
        std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>(a.statements[kept[0]].address));
        std::string label = head;
        size_t shown = 0, count = 0;
        for (uint32_t k : kept)
          for (uint8_t b : a.statementBytes(a.statements[k])) {
            if (shown++ < kHintBytes) {
              std::snprintf(head, sizeof head, " %02X", static_cast<unsigned>(b));
              label += head;
            }
            ++count;
          }
        if (count > kHintBytes) label += " ...";
        hint(std::move(label), "address and " + bytesText(count));
      }
      if (p.stateHints) {
        std::vector<uint32_t> instructions;
        for (uint32_t k : kept)
          if (!isData(a.statements[k])) instructions.push_back(k);
        std::vector<std::string> parts, tooltip;
        if (instructions.size() == 1) {
          const Statement& s = a.statements[instructions[0]];
          if (const auto t = timing::timeInstruction(a.statementBytes(s))) {
            for (const Cpu& cpu : cpus) {
              parts.push_back(shortStatesText(*t, cpu));
              tooltip.push_back(statesText(*t, cpu));
            }
          } else {
            parts.push_back("no timing");
          }
        } else if (!instructions.empty()) {
          // The line's own instructions, without what a [t=N] mark says of a branch's target.
          std::vector<timing::TimedStatement> list;
          for (uint32_t k : instructions) list.push_back(timed(a, a.statements[k], false));
          const timing::SelectionTiming t = timing::timeSelection(list);
          for (const Cpu& cpu : cpus) {
            parts.push_back(shortSumText(t, cpu));
            tooltip.push_back(sumText(t, cpu));
          }
        }
        if (!parts.empty()) hint(joined(parts), "states: " + joined(tooltip));
      }
    }
    if (!p.routineHints) continue;
    auto it = index.byLine.find(lineKey(file, line));
    if (it == index.byLine.end()) continue;
    for (const Occurrence& o : it->second) {
      if (o.kind != Occurrence::Kind::Definition || o.produced) continue;
      const analysis::Symbol& symbol = a.symbols[o.target];
      if (symbol.kind != analysis::SymbolKind::Label) continue;
      // From the statement the label stands at to the first RET or JP after it.
      const uint32_t inputLine = symbol.definitions[o.item].inputLine;
      const auto begin = std::lower_bound(
          a.statements.begin(), a.statements.end(), inputLine,
          [](const Statement& s, uint32_t line) { return s.inputLine < line; });
      std::vector<timing::TimedStatement> list;
      const Statement* end = nullptr;
      for (auto s = begin; s != a.statements.end() && list.size() < kRoutineMax; ++s) {
        if (isData(*s)) break;
        list.push_back(timed(a, *s, true));
        const auto t = timing::timeInstruction(list.back().bytes);
        if (t && (t->flow == Flow::Return || t->flow == Flow::Jump)) {
          end = &*s;
          break;
        }
      }
      if (end == nullptr) continue;
      const bool returns = timing::timeInstruction(list.back().bytes)->flow == Flow::Return;
      const timing::SelectionTiming t = timing::timeSelection(list);
      std::vector<std::string> parts, tooltip;
      for (const Cpu& cpu : cpus) {
        parts.push_back(shortSumText(t, cpu));
        tooltip.push_back(sumText(t, cpu));
      }
      hint("routine " + joined(parts), symbol.name + " to its " + (returns ? "return" : "jump") +
                                           " at " + placeText(run, end->place) + ": " +
                                           bytesText(t.bytes) + ", " + joined(tooltip));
    }
  }
  return out;
}

}  // namespace asm180::lsp
