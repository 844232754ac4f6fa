#include "lsp/macro_views.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "analysis/input_tokens.h"
#include "analysis/language.h"
#include "lsp/answer_support.h"

namespace asm180::lsp {

using json = nlohmann::json;
using analysis::Place;
using analysis::TokenKind;
using support::toJson;

// The tokens of the input placed in the files, and where each line of the input stands.
struct ViewData {
  struct Token {
    Place at;  // its name's extent for copied text; where the outermost call begins otherwise
    uint32_t inputLine;
    uint16_t inputColumn;
    uint16_t inputEnd;
    TokenKind kind;
  };
  std::vector<Token> tokens;
  // Made for the views of the lines, not for the tokens.
  bool linesMade = false;
  std::vector<Place> lineOrigins;     // of input line k at [k - 1]: where its first byte stands
  std::vector<uint32_t> firstListed;  // of input line k at [k - 1]: in analysis.listed, or none
};

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The types beyond those of the input's tokens (analysis::TokenKind, in its order).
constexpr int kTypeMacro = 11, kTypeBuiltin = 12, kTypeParameter = 13;
constexpr int kModifierProduced = 1, kModifierDefinition = 2;
// Where two tokens would overlap, the one the run placed exactly wins.
constexpr int kRankFound = 0, kRankParameter = 1, kRankCall = 2, kRankExact = 3;

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::tuple<uint32_t, uint32_t, uint32_t> keyOf(const Place& p) {
  return {p.file, p.line, p.column};
}


bool isDefine(const std::string& builtin) {
  return builtin == "define" || builtin == "pushdef" || builtin == "macro";
}

// Where the text that a built-in's result takes may stand among its arguments: the results of
// ifelse (every third argument, and a last one after a pair), the branches of ifdef.
bool mayHoldResult(const analysis::BuiltinCall& call, const analysis::Argument& argument) {
  if (call.name == "ifdef") return argument.number >= 2;
  if (call.name != "ifelse") return false;
  const uint8_t last = call.arguments.empty() ? 0 : call.arguments.back().number;
  return argument.number % 3 == 0 || (argument.number % 3 == 1 && argument.number == last);
}

}  // namespace

json semanticTokensLegend() {
  return json{{"tokenTypes",
               {"instruction", "directive", "register", "operator", "label", "equate", "setSymbol",
                "segment", "number", "string", "comment", "macro", "builtin", "parameter"}},
              {"tokenModifiers", {"produced", "definition"}}};
}

const ViewData& MacroViews::dataOf(const Run& run) {
  if (run.views) return *run.views;
  auto data = std::make_shared<ViewData>();
  const analysis::Analysis& a = run.analysis;
  const std::vector<analysis::InputToken> tokens = analysis::inputTokens(a);
  data->tokens.reserve(tokens.size());
  linemap::LineMap::LocateHint hint;
  for (const analysis::InputToken& t : tokens) {
    uint64_t copied = 0;
    ViewData::Token token{a.locate(t.line, t.column, copied, &hint), t.line, t.column, t.endColumn,
                          t.kind};
    if (token.at.file >= a.files.size() || token.at.line == 0) continue;
    if (!token.at.produced) {
      // Copied text is the file's byte for byte, when its last byte is copied with its first.
      const uint32_t length = t.endColumn - t.column;
      if (copied < length) continue;
      token.at.endColumn = token.at.column + length;
    }
    data->tokens.push_back(token);
  }
  run.views = data;
  return *data;
}

const ViewData& MacroViews::linesOf(const Run& run) {
  dataOf(run);
  ViewData* data = run.views.get();
  if (data->linesMade) return *data;
  const analysis::Analysis& a = run.analysis;
  const auto lines = static_cast<uint32_t>(a.inputLines.lineCount());
  data->lineOrigins.clear();
  data->lineOrigins.reserve(lines);
  linemap::LineMap::LocateHint hint;
  uint64_t copied = 0;
  for (uint32_t k = 1; k <= lines; ++k) data->lineOrigins.push_back(a.locate(k, 0, copied, &hint));
  data->firstListed.assign(lines, kNone);
  for (uint32_t n = 0; n < a.listed.size(); ++n) {
    const uint32_t line = a.listed[n].inputLine;
    if (line >= 1 && line <= lines && data->firstListed[line - 1] == kNone)
      data->firstListed[line - 1] = n;
  }
  data->linesMade = true;
  return *data;
}

void MacroViews::semanticTokens(const Run& run, const std::string& path,
                                const std::optional<Range>& range, std::string& out) {
  const uint32_t file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (file == analysis::kNoFile || !text) {
    out += "{\"data\":[]}";
    return;
  }
  const analysis::Analysis& a = run.analysis;
  const std::string& bytes = text->bytes();
  const ViewData& data = dataOf(run);
  auto offset = [&](const Place& p) { return text->offsetOfLineColumn(p.line, p.column); };

  struct Entry {
    size_t from, to;
    int type, modifiers, rank;
  };
  std::vector<Entry> entries;
  auto add = [&](size_t from, size_t to, int type, int modifiers, int rank) {
    if (to > from && to <= bytes.size()) entries.push_back(Entry{from, to, type, modifiers, rank});
  };

  // The definitions of the symbols, where they are written and where a macro made them.
  // Those written in this file by line and column.
  auto lineColumn = [](const Place& p) { return (uint64_t{p.line} << 32) | p.column; };
  std::unordered_set<uint64_t> written;
  std::map<std::string, std::set<std::tuple<uint32_t, uint32_t, uint32_t>>> made;
  for (const analysis::Symbol& s : a.symbols)
    for (const analysis::Definition& d : s.definitions)
      if (d.place.produced)
        made[s.name].insert(keyOf(d.place));
      else if (d.place.file == file)
        written.insert(lineColumn(d.place));

  // The arguments of each call in the file where text it produced may stand, by the place the
  // call begins; text left out is none of them.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> leftOut;
  for (const analysis::LeftOut& l : a.leftOut) leftOut.insert(keyOf(l.from));
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<std::pair<size_t, size_t>>> spans;
  auto addSpan = [&](const Place& call, const analysis::Argument& argument) {
    if (argument.from.file != file || leftOut.count(keyOf(argument.from)) > 0) return;
    spans[keyOf(call)].emplace_back(offset(argument.from), offset(argument.to));
  };
  for (const analysis::MacroCall& call : a.macroCalls) {
    if (call.place.file != file) continue;
    add(offset(call.place), text->offsetOfLineColumn(call.place.line, call.place.endColumn),
        kTypeMacro, 0, kRankCall);
    for (const analysis::Argument& argument : call.arguments) addSpan(call.place, argument);
  }
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::string> macroNames;
  for (const analysis::Macro& m : a.macros) macroNames.emplace(keyOf(m.place), m.name);
  for (const analysis::BuiltinCall& call : a.builtinCalls) {
    if (call.place.file != file) continue;
    add(offset(call.place), text->offsetOfLineColumn(call.place.line, call.place.endColumn),
        kTypeBuiltin, 0, kRankCall);
    for (const analysis::Argument& argument : call.arguments) {
      if (mayHoldResult(call, argument)) addSpan(call.place, argument);
      if (!isDefine(call.name) || argument.from.file != file) continue;
      const size_t from = offset(argument.from), to = offset(argument.to);
      if (argument.number == 1) {
        // The macro's name as the define writes it.
        auto it = macroNames.find(keyOf(call.place));
        if (it == macroNames.end() || it->second.empty()) continue;
        const std::string& name = it->second;
        for (size_t k = from; k + name.size() <= to; ++k) {
          size_t n = 0;
          while (n < name.size() && lower(bytes[k + n]) == lower(name[n])) ++n;
          if (n == name.size()) {
            add(k, k + n, kTypeMacro, kModifierDefinition, kRankCall);
            break;
          }
        }
      } else if (argument.number == 2) {
        // The references to the arguments in the body: $1 to $9, $0, $#, $* and $@.
        for (size_t k = from; k + 1 < to; ++k) {
          const char c = bytes[k + 1];
          if (bytes[k] == call.prefix &&
              ((c >= '0' && c <= '9') || c == '#' || c == '*' || c == '@')) {
            add(k, k + 2, kTypeParameter, 0, kRankParameter);
            ++k;
          }
        }
      }
    }
  }

  // The entries come in two runs, the calls and then the tokens, each in the order of the
  // file but for a few: each is sorted if it must be, and the two merged.
  const size_t tokensFrom = entries.size();
  for (const ViewData::Token& t : data.tokens) {
    if (t.at.file != file) continue;
    const int type = static_cast<int>(t.kind);
    if (!t.at.produced) {
      const int modifiers = written.count(lineColumn(t.at)) > 0 ? kModifierDefinition : 0;
      add(offset(t.at), text->offsetOfLineColumn(t.at.line, t.at.endColumn), type, modifiers,
          kRankExact);
      continue;
    }
    // Text a macro produced: where the call's arguments write it, if they do.
    auto it = spans.find(keyOf(t.at));
    if (it == spans.end()) continue;
    const std::string_view line = a.inputLine(t.inputLine);
    if (t.inputEnd - 1u > line.size()) continue;
    const std::string_view word = line.substr(t.inputColumn - 1u, t.inputEnd - t.inputColumn);
    int modifiers = kModifierProduced;
    if (auto defined = made.find(analysis::foldedName(word));
        defined != made.end() && defined->second.count(keyOf(t.at)) > 0)
      modifiers |= kModifierDefinition;
    bool found = false;
    for (const auto& [from, to] : it->second) {
      const std::string_view span = std::string_view(bytes).substr(from, to - from);
      for (size_t k = span.find(word); !found && k != std::string_view::npos;
           k = span.find(word, k + 1)) {
        const bool before = k > 0 && isNameChar(span[k - 1]) && isNameChar(word.front());
        const bool after = k + word.size() < span.size() && isNameChar(span[k + word.size()]) &&
                           isNameChar(word.back());
        if (before || after) continue;
        add(from + k, from + k + word.size(), type, modifiers, kRankFound);
        found = true;
      }
      if (found) break;
    }
  }

  auto byPlace = [](const Entry& x, const Entry& y) {
    return std::tie(x.from, y.rank) < std::tie(y.from, x.rank);
  };
  const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(tokensFrom);
  for (auto [from, to] : {std::pair{entries.begin(), middle}, {middle, entries.end()}})
    if (!std::is_sorted(from, to, byPlace)) std::stable_sort(from, to, byPlace);
  std::inplace_merge(entries.begin(), middle, entries.end(), byPlace);
  size_t rangeFrom = 0, rangeTo = bytes.size();
  if (range) {
    rangeFrom = text->offsetAt(range->start, encoding_);
    rangeTo = text->offsetAt(range->end, encoding_);
  }
  // Five numbers a token, some 60,000 tokens in a file of 20,000 lines: written as text, as a
  // JSON array of them would take several times as long to build and write.
  out.reserve(out.size() + entries.size() * 16 + 16);
  out += "{\"data\":[";
  const size_t opened = out.size();
  Position last;
  size_t keptTo = 0, lineHint = 0;
  for (size_t n = 0; n < entries.size(); ++n) {
    const Entry& e = entries[n];
    if (e.from < keptTo) continue;
    // A token that a better placed one overlaps further on gives way to it.
    bool yields = false;
    for (size_t m = n + 1; m < entries.size() && entries[m].from < e.to; ++m)
      if (entries[m].rank > e.rank) yields = true;
    if (yields) continue;
    keptTo = e.to;
    if (e.to <= rangeFrom || e.from >= rangeTo) continue;
    // A token stays on its line: its length is counted in its own characters.
    const std::string_view token = std::string_view(bytes).substr(e.from, e.to - e.from);
    if (token.find_first_of("\r\n") != std::string_view::npos) continue;
    const Position start = text->positionAt(e.from, encoding_, &lineHint);
    uint32_t length = static_cast<uint32_t>(token.size());
    if (encoding_ == Encoding::Utf16 &&
        std::any_of(token.begin(), token.end(), [](char c) { return c & 0x80; }))
      length = text->positionAt(e.to, encoding_, &lineHint).character - start.character;
    if (length == 0) continue;
    const uint32_t numbers[] = {
        start.line - last.line,
        start.line == last.line ? start.character - last.character : start.character, length,
        static_cast<uint32_t>(e.type), static_cast<uint32_t>(e.modifiers)};
    for (uint32_t number : numbers) {
      if (out.size() > opened) out += ',';
      char digits[10];
      const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
      out.append(digits, end);
    }
    last = start;
  }
  out += "]}";
}

json MacroViews::inactiveRegions(const Run& run, const std::string& path) {
  json out = json::array();
  const uint32_t file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (file == analysis::kNoFile || !text) return out;
  std::vector<std::pair<size_t, size_t>> spans;
  for (const analysis::LeftOut& l : run.analysis.leftOut)
    if (l.from.file == file && l.to.file == file)
      spans.emplace_back(text->offsetOfLineColumn(l.from.line, l.from.column),
                         text->offsetOfLineColumn(l.to.line, l.to.column));
  std::sort(spans.begin(), spans.end());
  // A file opened twice, and a define inside a branch left out, give the same text twice.
  std::vector<std::pair<size_t, size_t>> merged;
  for (const auto& span : spans) {
    if (span.second <= span.first) continue;
    if (!merged.empty() && span.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, span.second);
    else
      merged.push_back(span);
  }
  for (const auto& [from, to] : merged)
    out.push_back(
        toJson(Range{text->positionAt(from, encoding_), text->positionAt(to, encoding_)}));
  return out;
}

json MacroViews::expansion(const Run& run, const std::string& path, Position position) {
  const uint32_t file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (file == analysis::kNoFile || !text) return nullptr;
  const analysis::Analysis& a = run.analysis;
  const uint32_t asked = text->lineColumnAt(text->offsetAt(position, encoding_)).line;
  // A call over several lines is the statement of its first.
  uint32_t line = asked;
  Place end;
  auto within = [&](const Place& from, const Place& to) {
    if (from.file == file && from.line < line && to.line >= asked) {
      line = from.line;
      end = to;
    }
  };
  for (const analysis::MacroCall& call : a.macroCalls) within(call.place, call.end);
  for (const analysis::BuiltinCall& call : a.builtinCalls) within(call.place, call.end);
  const ViewData& data = linesOf(run);
  json lines = json::array();
  std::string joined;
  uint32_t inclusion = analysis::kNoFile;
  for (uint32_t k = 1; k <= data.lineOrigins.size(); ++k) {
    const Place& origin = data.lineOrigins[k - 1];
    if (origin.file != file || origin.line != line) continue;
    // The first opening of the file that made the line tells; another may differ.
    if (inclusion == analysis::kNoFile) inclusion = origin.inclusion;
    if (origin.inclusion != inclusion) continue;
    const std::string_view t = a.inputLine(k);
    lines.push_back(json{{"line", k}, {"text", t}});
    joined += std::string(t) + "\n";
  }
  const size_t from = text->offsetOfLineColumn(line, 1);
  size_t to = end.line > line ? text->offsetOfLineColumn(end.line, end.column)
                              : from + text->lineAround(from).size();
  to = std::max(to, from);
  return json{
      {"range", toJson(Range{text->positionAt(from, encoding_), text->positionAt(to, encoding_)})},
      {"lines", std::move(lines)},
      {"text", std::move(joined)}};
}

json MacroViews::listing(const Run& run, const std::string& path) {
  const uint32_t file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (file == analysis::kNoFile || !text) return nullptr;
  const analysis::Analysis& a = run.analysis;
  const ViewData& data = linesOf(run);
  // The input lines of each line of the file, in its first opening that made any.
  std::unordered_map<uint32_t, std::vector<uint32_t>> made;
  uint32_t inclusion = analysis::kNoFile;
  for (uint32_t k = 1; k <= data.lineOrigins.size(); ++k) {
    const Place& origin = data.lineOrigins[k - 1];
    if (origin.file != file || origin.line == 0) continue;
    if (inclusion == analysis::kNoFile) inclusion = origin.inclusion;
    if (origin.inclusion == inclusion) made[origin.line].push_back(k);
  }
  std::string out;
  char field[64];
  // The address and code fields of a listed line, as the listing lays them out.
  auto fields = [&](const analysis::ListedLine& l) {
    std::snprintf(field, sizeof field, "%04X ", static_cast<unsigned>(l.address));
    std::string s = field;
    for (size_t n = 0; n < 8; ++n) {
      if (n < l.codeCount)
        std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(l.code[n]));
      else
        std::snprintf(field, sizeof field, "  ");
      s += field;
    }
    return s;
  };
  const std::string kNoFields(21, ' ');
  // An input line's rows: its fields and then its text (mark: a blank for the source's own
  // line, "+" for one a macro made), and a row of code alone for each further line of code.
  auto rows = [&](uint32_t k, const std::string& head, char mark, std::string_view lineText) {
    const uint32_t first = data.firstListed[k - 1];
    std::string code =
        first != kNone && !a.listed[first].codeOnly ? fields(a.listed[first]) : kNoFields;
    out += head + " " + code + mark + std::string(lineText) + "\n";
    for (uint32_t n = first; n != kNone && n < a.listed.size() && a.listed[n].inputLine == k; ++n)
      if (a.listed[n].codeOnly) {
        std::string only = fields(a.listed[n]);
        while (!only.empty() && only.back() == ' ') only.pop_back();
        out += "       " + only + "\n";
      }
  };
  const uint32_t lines = text->lineColumnAt(text->bytes().size()).line;
  for (uint32_t line = 1; line <= lines; ++line) {
    const size_t from = text->offsetOfLineColumn(line, 1);
    const size_t next = line < lines ? text->offsetOfLineColumn(line + 1, 1) : text->bytes().size();
    std::string_view source = std::string_view(text->bytes()).substr(from, next - from);
    while (!source.empty() &&
           (source.back() == '\n' || source.back() == '\r' || source.back() == '\f'))
      source.remove_suffix(1);
    if (line == lines && source.empty()) break;
    std::snprintf(field, sizeof field, "%06u", line % 1000000);
    const std::string number = field;
    auto it = made.find(line);
    const std::vector<uint32_t> none;
    const std::vector<uint32_t>& outputs = it != made.end() ? it->second : none;
    size_t n = 0;
    if (!outputs.empty() && !data.lineOrigins[outputs[0] - 1].produced &&
        a.inputLine(outputs[0]) == source) {
      rows(outputs[0], number, ' ', source);
      n = 1;
    } else {
      out += number + " " + kNoFields + " " + std::string(source) + "\n";
    }
    for (; n < outputs.size(); ++n) rows(outputs[n], "      ", '+', a.inputLine(outputs[n]));
  }
  return json{{"text", std::move(out)}};
}

}  // namespace asm180::lsp
