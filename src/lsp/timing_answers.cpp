// How long the code takes, as the editor shows it: the size and states of a statement in its
// hover, the sums of a selection (asm180/timing), and the inlay hints at the ends of the lines.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "lsp/answer_support.h"
#include "lsp/answers.h"
#include "timing/timing.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;
using support::lineKey;
using analysis::Statement;
using timing::Flow;

// A routine is followed this far from its label to its RET or JP; beyond that it is no routine.
constexpr size_t kRoutineMax = 1000;
// The bytes an address hint shows.
constexpr size_t kHintBytes = 8;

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

// "Z80 10/17, HD64180 6/16", "Z80 none, HD64180 17": the inlay hints' own short form, written
// into their text.
void appendStates(std::string& out, const timing::InstructionTiming& t,
                  const std::vector<Cpu>& cpus) {
  for (size_t n = 0; n < cpus.size(); ++n) {
    const timing::States& s = t.*cpus[n].states;
    out += n == 0 ? "" : ", ";
    out += cpus[n].name;
    if (!s.known()) {
      out += " none";
      continue;
    }
    out += ' ' + std::to_string(s.states);
    if (timing::conditional(t.flow) || t.flow == Flow::Repeat) out += '/' + std::to_string(s.taken);
  }
}

// "Z80 155/160, HD64180 142/144", "Z80 ?, HD64180 23".
void appendSums(std::string& out, const timing::SelectionTiming& t, const std::vector<Cpu>& cpus) {
  for (size_t n = 0; n < cpus.size(); ++n) {
    const timing::Sum& s = t.*cpus[n].sum;
    out += n == 0 ? "" : ", ";
    out += cpus[n].name;
    if (!s.complete) {
      out += " ?";
      continue;
    }
    out += ' ' + std::to_string(s.notTaken);
    if (t.conditionalBranch) out += '/' + std::to_string(s.lastTaken);
  }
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

void appendHex(std::string& text, unsigned value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15];
}

// "0100: 21 1E 01": the address of a line's first statement and the bytes of those of its
// opening.
void appendAddress(std::string& out, const analysis::Analysis& a,
                   const std::vector<uint32_t>& statements) {
  const uint32_t inclusion = a.statements[statements[0]].place.inclusion;
  appendHex(out, a.statements[statements[0]].address, 4);
  out += ':';
  size_t count = 0;
  for (uint32_t k : statements) {
    if (a.statements[k].place.inclusion != inclusion) continue;
    for (uint8_t b : a.statementBytes(a.statements[k])) {
      if (count++ == kHintBytes) out += " ...";
      if (count > kHintBytes) continue;
      out += ' ';
      appendHex(out, b, 2);
    }
  }
}

// The states of a line's instructions: those of the one, or the sum of an expansion's (without
// what a [t=N] mark says of a branch's target); false for data.
bool appendLineStates(std::string& out, const analysis::Analysis& a,
                      const std::vector<uint32_t>& statements, const std::vector<Cpu>& cpus) {
  const uint32_t inclusion = a.statements[statements[0]].place.inclusion;
  std::vector<timing::TimedStatement> list;
  for (uint32_t k : statements)
    if (a.statements[k].place.inclusion == inclusion && !isData(a.statements[k]))
      list.push_back(timed(a, a.statements[k], false));
  if (list.empty()) return false;
  if (list.size() > 1) {
    appendSums(out, timing::timeSelection(list), cpus);
  } else if (const auto t = timing::timeInstruction(list[0].bytes)) {
    appendStates(out, *t, cpus);
  } else {
    out += "no timing";
  }
  return true;
}

// A routine from the statement a label stands at to the first RET or unconditional jump after
// it: its statements in `list`, and its last; none where data or nothing such follows soon.
const Statement* routine(const analysis::Analysis& a, uint32_t labelLine,
                         std::vector<timing::TimedStatement>& list) {
  const auto begin =
      std::lower_bound(a.statements.begin(), a.statements.end(), labelLine,
                       [](const Statement& s, uint32_t line) { return s.inputLine < line; });
  for (auto s = begin; s != a.statements.end() && list.size() < kRoutineMax; ++s) {
    if (isData(*s)) return nullptr;
    list.push_back(timed(a, *s, true));
    const std::optional<timing::InstructionTiming> t = timing::timeInstruction(list.back().bytes);
    if (t && (t->flow == Flow::Return || t->flow == Flow::Jump)) return &*s;
  }
  return nullptr;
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

void Answers::inlayHints(const Run& run, const std::string& path, const Range& range,
                         std::string& out) {
  const Presentation& p = presentation_;
  const uint32_t file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if ((!p.addressHints && !p.stateHints && !p.routineHints) || file == analysis::kNoFile || !text) {
    out += "[]";
    return;
  }
  const analysis::Analysis& a = run.analysis;
  const Index& index = indexOf(run);
  const std::vector<Cpu> cpus = shownCpus(p.timing);
  const uint32_t first = text->lineColumnAt(text->offsetAt(range.start, encoding_)).line;
  const uint32_t last = text->lineColumnAt(text->offsetAt(range.end, encoding_)).line;
  if (last < first) {
    out += "[]";
    return;
  }
  // The kinds of a line are one hint at its end, after its comment: a file of 20,000 lines has
  // as many. Their labels hold nothing that JSON escapes, so the answer is written as its text,
  // which the JSON library would take ten times as long to build and write.
  const size_t opened = out.size();
  out.reserve(opened + size_t{last - first + 1} * 128);
  out += '[';
  // The lines where a label is defined: the index is asked for the routines of those alone.
  std::vector<bool> labelled(last - first + 1);
  for (const analysis::Symbol& symbol : a.symbols) {
    if (!p.routineHints || symbol.kind != analysis::SymbolKind::Label) continue;
    for (const analysis::Definition& d : symbol.definitions)
      if (d.place.file == file && d.place.line >= first && d.place.line <= last)
        labelled[d.place.line - first] = true;
  }
  std::string label, states, tooltip;
  size_t lineHint = 0;
  for (uint32_t line = first; line <= last && line != 0; ++line) {
    label.clear();
    tooltip.clear();
    auto part = [&]() -> std::string& {
      if (!label.empty()) label += " \u00B7 ";
      return label;
    };
    if (auto it = index.statements.find(lineKey(file, line)); it != index.statements.end()) {
      if (p.addressHints) appendAddress(part(), a, it->second);
      states.clear();
      if (p.stateHints && appendLineStates(states, a, it->second, cpus)) part() += states;
    }
    const auto labels =
        labelled[line - first] ? index.byLine.find(lineKey(file, line)) : index.byLine.end();
    for (size_t n = 0; labels != index.byLine.end() && n < labels->second.size(); ++n) {
      const Occurrence& o = labels->second[n];
      const analysis::Symbol& symbol = a.symbols[o.target];
      if (o.kind != Occurrence::Kind::Definition || o.produced ||
          symbol.kind != analysis::SymbolKind::Label)
        continue;
      std::vector<timing::TimedStatement> list;
      const Statement* end = routine(a, symbol.definitions[o.item].inputLine, list);
      if (end == nullptr) continue;
      const timing::SelectionTiming total = timing::timeSelection(list);
      appendSums(part() += "routine ", total, cpus);
      std::vector<std::string> sums;
      for (const Cpu& cpu : cpus) sums.push_back(sumText(total, cpu));
      const bool returns = timing::timeInstruction(list.back().bytes)->flow == Flow::Return;
      tooltip += (tooltip.empty() ? "" : "\n") + symbol.name + " to its " +
                 (returns ? "return" : "jump") + " at " + placeText(run, end->place) + ": " +
                 bytesText(total.bytes) + ", " + joined(sums);
    }
    if (label.empty()) continue;
    const size_t start = text->offsetOfLineColumn(line, 1);
    const Position at = text->lineEndAround(start, encoding_, &lineHint);
    out += out.size() > opened + 1 ? ",{\"position\":{\"line\":" : "{\"position\":{\"line\":";
    out += std::to_string(at.line);
    out += ",\"character\":";
    out += std::to_string(at.character);
    out += "},\"label\":\"";
    out += label;
    out += "\",\"paddingLeft\":true";
    if (!tooltip.empty())
      out += ",\"tooltip\":" + json(tooltip).dump(-1, ' ', false, json::error_handler_t::replace);
    out += '}';
  }
  out += ']';
}

}  // namespace asm180::lsp
