/*
 * Answers an editor's language questions (diagnostics, hover, definition, references, rename,
 * symbols, completion, signatures, links) as protocol JSON, from the analyses of assembler runs
 * and the current text of the workspace. Questions about a position go through find, which picks
 * the occurrence or the inclusion under the cursor from an index that indexOf builds once for a
 * run and keeps in it. Places in a run are 1-based byte lines and columns, and rangeOf turns them
 * into the editor's 0-based positions in the agreed encoding. File, symbol and macro numbers hold
 * within one run only, so answers over several runs compare paths, names and places instead.
 */
#include "lsp/answers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "analysis/language.h"
#include "lsp/answer_support.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;
using analysis::Place;
using analysis::Symbol;
using analysis::SymbolKind;
using support::lineKey;
using support::toJson;

// The protocol's numbers for the kinds of symbols and completions.
constexpr int kSymbolNamespace = 3, kSymbolFunction = 12, kSymbolVariable = 13,
              kSymbolConstant = 14, kSymbolOperator = 25;
// Completion kinds are a numbering of their own in the protocol: a function is 3 here but 12 as a
// symbol. That is why itemKindNumber and symbolKindNumber are two functions, and a number from one
// must not go out in the other's message.
constexpr int kItemFunction = 3, kItemVariable = 6, kItemModule = 9, kItemKeyword = 14,
              kItemFile = 17, kItemFolder = 19, kItemEnumMember = 20, kItemConstant = 21,
              kItemOperator = 24;
constexpr int kHighlightText = 1, kHighlightRead = 2, kHighlightWrite = 3;
// At most this many completions and workspace symbols go out; the editor asks again as the
// user types on.
constexpr size_t kItemsMax = 1000;
// A file shows at most this many diagnostics, each with at most this many related places
// (the include chain first): a source with an error on each of a million lines, or included
// a thousand deep, still gives the editor a message it can take.
constexpr size_t kDiagnosticsMax = 10000;
constexpr size_t kRelatedMax = 32;
// How many copies of one diagnostic, the first included, may add related places; the fifth and
// later copies are dropped before their include chain is walked, which bounds the work as well as
// the message.
constexpr size_t kCopiesRelated = 4;
// The first lines of a macro's body that a hover shows.
constexpr size_t kBodyLinesShown = 6;
// How far back signature help looks for the call it is in.
constexpr size_t kCallLookBack = 4096;

// The dot belongs to a name, so A.B is one word here for completion, signature help and the
// measuring of names alike.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only and leaves other bytes as they are, so the result has the same length
// as the input. Callers rely on this: an offset found in the folded text is used in the original
// one.
std::string lowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lower(c);
  return s;
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (lower(text[k]) != lower(prefix[k])) return false;
  return true;
}

// The characters of the query in order, without regard to case.
bool subsequence(std::string_view text, std::string_view query) {
  // Greedy matching is enough to decide this: DLY is found in DELAY, while YD is not. An empty
  // query matches any text, so it lists everything up to the cap.
  size_t k = 0;
  for (char c : text)
    if (k < query.size() && lower(c) == lower(query[k])) ++k;
  return k == query.size();
}

// A value as text, to know it again: the bytes of a file that are no UTF-8 are replaced, as
// they are when the value goes out.
std::string keyOf(const json& value) {
  // With the library's default error handler, dump throws on a string that is not valid UTF-8, and
  // names and messages can hold such bytes from a source file.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A value as the assembler writes hexadecimal numbers, and in decimal.
std::string valueText(uint16_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04XH", static_cast<unsigned>(value));
  std::string hex = text;
  // A hexadecimal number that begins with a letter would read as a name, so it gets a leading 0:
  // 43981 gives "ABCDH" and goes out as "0ABCDH (43981)", while 4096 stays "1000H (4096)".
  if (hex[0] >= 'A' && hex[0] <= 'F') hex = "0" + hex;
  return hex + " (" + std::to_string(value) + ")";
}

}  // namespace

std::string_view kindText(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Label: return "label";
    case SymbolKind::Equate: return "equate";
    case SymbolKind::Set: return "set symbol";
    case SymbolKind::Segment: return "segment";
    default: return "undefined symbol";
  }
}

int symbolKindNumber(SymbolKind kind) {
  switch (kind) {
    // Segments and undefined symbols both fall to the default and show as namespaces; a new
    // SymbolKind would do so too until it gets a case of its own.
    case SymbolKind::Label: return kSymbolFunction;
    case SymbolKind::Equate: return kSymbolConstant;
    case SymbolKind::Set: return kSymbolVariable;
    default: return kSymbolNamespace;
  }
}

namespace {

int itemKindNumber(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Label: return kItemFunction;
    case SymbolKind::Equate: return kItemConstant;
    case SymbolKind::Set: return kItemVariable;
    default: return kItemModule;
  }
}

// With "used", 0 gives "not used", 1 "used once", 2 "used twice" and 3 "used 3 times".
std::string timesText(size_t n, std::string_view what) {
  if (n == 0) return "not " + std::string(what);
  return std::string(what) + (n == 1   ? " once"
                              : n == 2 ? " twice"
                                       : " " + std::to_string(n) + " times");
}

// The name that begins at an offset: its end, or one character on when none begins there.
size_t nameEnd(const std::string& text, size_t from) {
  size_t end = from;
  while (end < text.size() && isNameChar(text[end])) ++end;
  // Where no name begins, one character is still taken so that the editor has something to
  // underline, but not a line end: the range must stay on its line. At the end of the text the
  // result is empty.
  if (end == from && end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  return end;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// What adds a place of a run to `places` once: the same line and column of a file, in any
// run, is one place.
template <typename Places>
auto addsOnce(Places& places) {
  // The returned function keeps a reference to `places`, which must outlive it, and its own set of
  // places seen. The key holds the path, not the file number, since the same file can have
  // different numbers in two runs. The first caller wins, `definition` flag included, so
  // definitions have to be added before uses.
  return [&places, seen = std::set<std::tuple<std::string, uint32_t, uint32_t>>()](
             const Run& r, const Place& p, bool definition) mutable {
    if (seen.insert({r.pathOf(p.file), p.line, p.column}).second)
      places.push_back({&r, p, definition});
  };
}

}  // namespace

// The index is made at the first question about a run and kept in the run, so the reference, and
// the occurrences that find points to, last as long as the run keeps it. Define names are looked
// up in the text the workspace has at that moment and are not looked up again later.
const Index& Answers::indexOf(const Run& run) {
  if (run.index) return *run.index;
  auto index = std::make_shared<Index>();
  const analysis::Analysis& a = run.analysis;
  auto inFile = [&](const Place& p) { return p.file < a.files.size() && p.line != 0; };
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> callEnds;
  for (uint32_t k = 0; k < a.macroCalls.size(); ++k) {
    const Place& p = a.macroCalls[k].place;
    if (!inFile(p)) continue;
    index->byLine[lineKey(p.file, p.line)].push_back(
        Occurrence{Occurrence::Kind::Call, k, 0, p.column, p.endColumn, false});
    // Remembers where a call that begins here ends, for the symbols its expansion produces.
    callEnds[{p.file, p.line, p.column}] = p.endColumn;
  }
  auto add = [&](Occurrence::Kind kind, uint32_t symbol, uint32_t item, const Place& p) {
    if (!inFile(p)) return;
    uint32_t end = p.endColumn;
    // Produced text has the place where the outermost call begins, not a spelling of its own.
    // Taking the call's end makes the symbol cover the whole call, so that a cursor anywhere in
    // the call touches it.
    if (p.produced)
      if (auto it = callEnds.find({p.file, p.line, p.column}); it != callEnds.end())
        end = it->second;
    index->byLine[lineKey(p.file, p.line)].push_back(
        Occurrence{kind, symbol, item, p.column, end, p.produced});
  };
  for (uint32_t s = 0; s < a.symbols.size(); ++s) {
    const Symbol& symbol = a.symbols[s];
    // Maps the name as the analysis keeps it to its number, which is how symbolPlaces finds the
    // same symbol in another run and how rename finds a clash.
    index->symbols[symbol.name] = s;
    for (uint32_t d = 0; d < symbol.definitions.size(); ++d)
      add(Occurrence::Kind::Definition, s, d, symbol.definitions[d].place);
    for (uint32_t u = 0; u < symbol.uses.size(); ++u)
      add(Occurrence::Kind::Use, s, u, symbol.uses[u]);
  }
  // A macro's name stands in its define, on the define's line, as the define writes it.
  for (uint32_t k = 0; k < a.macros.size(); ++k) {
    // Begins as the place of the define itself and is moved to the name when the name is found on
    // that line. If the text is missing, the place is produced or the name is not there, it stays
    // at the define, and no Define occurrence is made.
    Place name = a.macros[k].place;
    const std::shared_ptr<const Text> text =
        inFile(name) && !name.produced ? workspace_.text(run.pathOf(name.file)) : nullptr;
    if (text && name.column != 0) {
      const size_t start = text->offsetOfLineColumn(name.line, name.column);
      const size_t lineStart = text->lineStartAround(start);
      const std::string line = lowerCase(text->lineAround(start));
      const std::string macro = lowerCase(a.macros[k].name);
      // The search starts at the define's own column, so an earlier word on the line is not taken
      // for the name. For "define(`DELAY'" at column 1 the name is found at offset 8, which makes
      // column 9 and end column 14.
      const size_t at = macro.empty() ? std::string::npos : line.find(macro, start - lineStart);
      if (at != std::string::npos) {
        name.column += static_cast<uint32_t>(lineStart + at - start);
        name.endColumn = name.column + static_cast<uint32_t>(macro.size());
        index->byLine[lineKey(name.file, name.line)].push_back(
            Occurrence{Occurrence::Kind::Define, k, 0, name.column, name.endColumn, false});
      }
    }
    // Pushed for each macro, found or not, because macroNames is read with the same numbers as the
    // analysis's macros.
    index->macroNames.push_back(name);
  }
  for (uint32_t k = 0; k < a.statements.size(); ++k) {
    const Place& p = a.statements[k].place;
    if (inFile(p)) index->statements[lineKey(p.file, p.line)].push_back(k);
  }
  for (uint32_t k = 0; k < a.inclusions.size(); ++k) {
    const Place& p = a.inclusions[k].from;
    if (inFile(p)) index->inclusions[lineKey(p.file, p.line)].push_back(k);
  }
  // Stored only when complete; from here on the early return at the top answers.
  run.index = index;
  return *index;
}

// Gives nothing for a place without a path or a line. Otherwise the range depends on what the
// place knows: column 0 means the line as a whole, an end column beyond the column is taken as it
// stands, and a column alone is stretched over the name that begins there.
std::optional<Range> Answers::rangeOf(const Run& run, const Place& place) {
  const std::string& path = run.pathOf(place.file);
  if (path.empty() || place.line == 0) return std::nullopt;
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (!text) {
    // Without the text the bytes stand for the characters.
    const uint32_t line = place.line - 1, column = place.column > 0 ? place.column - 1 : 0;
    const uint32_t end = place.endColumn > 0 ? place.endColumn - 1 : column;
    return Range{{line, column}, {line, end}};
  }
  // Column 0 stands for the whole line and is no column to look up, so the lookup uses column 1
  // and the branch below sets the true bounds.
  size_t from = text->offsetOfLineColumn(place.line, std::max<uint32_t>(place.column, 1));
  size_t to;
  if (place.column == 0) {
    const std::string_view line = text->lineAround(from);
    from = text->lineStartAround(from);
    to = from + line.size();
    while (from < to && isBlank(text->bytes()[from])) ++from;
  } else if (place.endColumn > place.column) {
    to = text->offsetOfLineColumn(place.line, place.endColumn);
  } else {
    to = nameEnd(text->bytes(), from);
  }
  // Only here do byte offsets become the editor's characters. With text outside ASCII the two
  // differ, so columns must not be sent without this step.
  return Range{text->positionAt(from, encoding_), text->positionAt(to, encoding_)};
}

json Answers::location(const Run& run, const Place& place) {
  // The result is null, not an empty object, when the place has no range; callers test is_null
  // before they use it.
  const std::optional<Range> range = rangeOf(run, place);
  if (!range) return nullptr;
  return json{{"uri", workspace_.uriOf(run.pathOf(place.file))}, {"range", toJson(*range)}};
}

std::string Answers::placeText(const Run& run, const Place& place) const {
  if (place.file == analysis::kCommandLine) return "the command line";
  const std::string_view name = run.analysis.fileName(place);
  if (name.empty()) return "an unknown place";
  return std::string(name) + ":" + std::to_string(place.line);
}

Answers::Found Answers::find(const Run& run, const std::string& path, Position position) {
  // Finds what the cursor is on: an occurrence or, failing that, an inclusion. The file stays
  // unset when the run did not read this path, and line, occurrence and inclusion stay unset too
  // when the text cannot be had. The occurrence points into the run's index.
  Found found;
  found.file = run.fileNumber(path);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (found.file == analysis::kNoFile || !text) return found;
  const size_t offset = text->offsetAt(position, encoding_);
  const linemap::LineColumn at = text->lineColumnAt(offset);
  found.line = at.line;
  const Index& index = indexOf(run);
  // The narrowest answer wins: a macro call before the text it produced; a place that holds
  // the position before one that it only touches at its end.
  int bestRank = -1;
  if (auto it = index.byLine.find(lineKey(found.file, at.line)); it != index.byLine.end()) {
    for (const Occurrence& o : it->second) {
      uint32_t end = o.endColumn;
      // No usable end column was recorded, so the name is measured in the text as it is now.
      if (end <= o.column) {
        const size_t start = text->offsetOfLineColumn(at.line, o.column);
        end = o.column + static_cast<uint32_t>(nameEnd(text->bytes(), start) - start);
      }
      // The end is included on purpose: the editor puts the cursor after the last letter when a
      // word has just been typed, and that word should still answer.
      if (at.column < o.column || at.column > end) continue;
      const bool macro = o.kind == Occurrence::Kind::Call || o.kind == Occurrence::Kind::Define;
      // Ranks run from 0 to 5: produced text 0, written symbols 2, macros 4, and one more when the
      // cursor is before the end. With a symbol in columns 5 to 8 and a macro call beginning at 8,
      // a cursor at 8 gives the symbol 2 and the call 5. On equal ranks the one indexed first
      // stays, since only a higher rank replaces it.
      int rank = macro ? 4 : o.produced ? 0 : 2;
      if (at.column < end) ++rank;
      if (rank > bestRank) {
        bestRank = rank;
        found.occurrence = &o;
      }
    }
  }
  // Inclusions are looked at only when no symbol or macro answers. The cursor counts from the
  // first letter of the include word to the end of the file name.
  if (found.occurrence == nullptr) {
    if (auto it = index.inclusions.find(lineKey(found.file, at.line)); it != index.inclusions.end())
      for (uint32_t k : it->second) {
        const Place& from = run.analysis.inclusions[k].from;
        const std::optional<Range> name = includeNameRange(run, k);
        if (!name) continue;
        const size_t start = text->offsetOfLineColumn(from.line, from.column);
        const size_t end = text->offsetAt(name->end, encoding_);
        if (offset >= start && offset <= end) found.inclusion = k;
      }
  }
  return found;
}

// A call's target is a number in macroCalls and has to be looked up, while a define's target is
// the macro number itself. For a symbol's occurrence the target is a symbol number, so the caller
// must check the kind first.
uint32_t Answers::macroOf(const Run& run, const Occurrence& occurrence) const {
  return occurrence.kind == Occurrence::Kind::Call
             ? run.analysis.macroCalls[occurrence.target].macro
             : occurrence.target;
}

// Reads the file name of an include from the current text. Nothing is returned when the place is
// produced or has no column, or when neither include word stands there, as when the user has
// edited the line since the run. For "include(`lib.inc')" at the start of a line the range is
// characters 9 to 16, without the quotes.
std::optional<Range> Answers::includeNameRange(const Run& run, uint32_t inclusion) {
  const Place& from = run.analysis.inclusions[inclusion].from;
  const std::shared_ptr<const Text> text = workspace_.text(run.pathOf(from.file));
  if (!text || from.column == 0 || from.produced) return std::nullopt;
  const std::string& t = text->bytes();
  size_t k = text->offsetOfLineColumn(from.line, from.column);
  bool call = false;
  // The two words cannot match at the same place, and the flag stops a second match after the
  // first has moved k past the parenthesis.
  for (std::string_view word : {"sinclude(", "include("})
    if (!call && startsWithFolded(std::string_view(t).substr(k), word)) {
      k += word.size();
      call = true;
    }
  if (!call) return std::nullopt;
  while (k < t.size() && (isBlank(t[k]) || t[k] == '`')) ++k;
  size_t end = k;
  while (end < t.size() && t[end] != ')' && t[end] != '\'' && t[end] != '\n' && t[end] != '\r')
    ++end;
  while (end > k && isBlank(t[end - 1])) --end;
  return Range{text->positionAt(k, encoding_), text->positionAt(end, encoding_)};
}

// --- Diagnostics ---

json Answers::diagnostics(const std::string& path, const std::vector<const Run*>& runs) {
  json out = json::array();
  // One diagnostic of two runs (or of two openings of the file in one run) is one, with the
  // related places of both: each includes the file from elsewhere.
  std::map<std::string, size_t> seen;
  // This vector and `copies` run parallel to `out`: entry n belongs to diagnostic n. Whatever is
  // added to `out` while runs are still being read must add to both; the extra entries after the
  // loop no longer need it.
  std::vector<std::set<std::string>> relatedSeen;
  std::vector<size_t> copies;  // of each, merged into it so far
  size_t left = 0;             // beyond the most that go out
  const json start = toJson(Range{});
  for (const Run* run : runs) {
    auto numbers = run->diagnosed.find(path);
    if (numbers == run->diagnosed.end()) continue;
    const analysis::Analysis& a = run->analysis;
    auto add = [&](json range, int severity, std::string message, const analysis::Diagnostic* d) {
      // Range, severity and message make the identity, so the run is not part of it: a header's
      // error seen from two sources is shown once.
      const std::string key = keyOf(range) + std::to_string(severity) + keyOf(json(message));
      auto found = seen.find(key);
      if (found == seen.end()) {
        // The cap stops new diagnostics only. A copy of one already shown is still found above and
        // can add its related places.
        if (out.size() >= kDiagnosticsMax) {
          ++left;
          return;
        }
        found = seen.emplace(key, out.size()).first;
        out.push_back(json{{"range", std::move(range)},
                           {"severity", severity},
                           {"source", "asm180"},
                           {"message", std::move(message)}});
        relatedSeen.emplace_back();
        copies.push_back(0);
      }
      // A file included a thousand times over has each diagnostic a thousand times: the
      // related places of the first few copies say all there is.
      if (d == nullptr || relatedSeen[found->second].size() >= kRelatedMax ||
          ++copies[found->second] > kCopiesRelated)
        return;
      // The reference stays valid because nothing is pushed to `out` until this call of `add`
      // returns; relate grows only the diagnostic's own list.
      json& diagnostic = out[found->second];
      // Returns false only when the list is full, which ends the caller's loop. A place that has
      // no location is passed over with true, so that the notes after it still get their turn.
      auto relate = [&](const Place& place, std::string text) {
        if (relatedSeen[found->second].size() >= kRelatedMax) return false;
        json at = location(*run, place);
        if (at.is_null()) return true;
        json related{{"location", std::move(at)}, {"message", std::move(text)}};
        if (relatedSeen[found->second].insert(keyOf(related)).second)
          diagnostic["relatedInformation"].push_back(std::move(related));
        return true;
      };
      // The include chain, innermost first, as the gnu form writes it before the diagnostic;
      // then the macros being expanded.
      std::string included(a.fileName(d->place));
      const std::vector<Place> chain = a.includedFrom(d->place);
      // Each step names the file that the place before it was in. For an error in c.inc, included
      // by b.inc, included by main.asm, the first note stands in b.inc and says 'c.inc' included
      // here, the next stands in main.asm and says 'b.inc' included here.
      for (size_t k = 0; k < chain.size() && k < kRelatedMax; ++k) {
        if (!relate(chain[k], "'" + included + "' included here")) break;
        included = a.fileName(chain[k]);
      }
      for (const analysis::Note& note : d->notes)
        if (!note.hint && !relate(note.place, note.text)) break;
    };
    for (uint32_t number : numbers->second) {
      const analysis::Diagnostic& d = a.diagnostics[number];
      // A diagnostic without a file of the run, such as one about the command line, has no text to
      // mark and goes to the start of the file it is shown in.
      const bool inAFile = d.place.file < run->paths.size();
      const std::optional<Range> range = inAFile ? rangeOf(*run, d.place) : std::nullopt;
      std::string message =
          d.place.file == analysis::kCommandLine ? "<command line>: " + d.text : d.text;
      // Hints are about no place of their own, so they join the message and not the related
      // places. They thereby become part of the key: the same error with another hint is another
      // diagnostic.
      for (const analysis::Note& note : d.notes)
        if (note.hint) message += " (" + note.text + ")";
      add(range ? toJson(*range) : start, d.severity == report::Severity::Warning ? 2 : 1,
          std::move(message), &d);
    }
    // A fatal message belongs to the run and not to a line, so it is shown at the start of the
    // run's main file, not in the files that it includes.
    if (!a.fatal.empty() && run->main == path) add(start, 1, "fatal: " + a.fatal, nullptr);
  }
  if (left > 0)
    out.push_back(json{
        {"range", start},
        {"severity", 3},
        {"source", "asm180"},
        {"message", std::to_string(left) + " more diagnostics of this file are not shown here; "
                                           "asm180 --diagnostics=gnu lists them all"}});
  if (presentation_.unusedTags && workspace_.document(path) != nullptr) addUnused(path, runs, out);
  return out;
}

// --- Hover ---

json Answers::hover(const Run& run, const std::string& path, Position position) {
  // Builds up to three parts: what the name is, where it is defined or what its body holds, and,
  // for a call or a line with no occurrence under the cursor, the bytes assembled there. Null
  // tells the editor to show nothing.
  const Found found = find(run, path, position);
  if (found.file == analysis::kNoFile) return nullptr;
  const analysis::Analysis& a = run.analysis;
  const Index& index = indexOf(run);
  auto code = [&](const std::string& text) { return markdown_ ? "`" + text + "`" : text; };
  auto block = [&](const std::string& text) {
    return markdown_ ? "```asm180\n" + text + "\n```" : text;
  };
  std::string text;
  std::optional<Range> range;
  // The statements of the line: their addresses and bytes, each with its size and states.
  auto statements = [&]() {
    std::string lines;
    auto it = index.statements.find(lineKey(found.file, found.line));
    if (it == index.statements.end()) return lines;
    constexpr size_t kShown = 16;
    // The heads are all made before any is written, since the notes are to begin in one column and
    // that column depends on the longest head.
    std::vector<std::string> heads;
    size_t width = 0;
    for (size_t n = 0; n < it->second.size() && n < kShown; ++n) {
      const analysis::Statement& s = a.statements[it->second[n]];
      char head[16];
      std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>(s.address));
      std::string line = head;
      const std::span<const uint8_t> bytes = a.statementBytes(s);
      for (size_t k = 0; k < bytes.size() && k < kShown; ++k) {
        std::snprintf(head, sizeof head, " %02X", static_cast<unsigned>(bytes[k]));
        line += head;
      }
      if (bytes.size() > kShown) line += " ...";
      width = std::max(width, line.size());
      heads.push_back(std::move(line));
    }
    // Each head is padded to the longest plus two. With "0100: 3E 05" (11 characters) and "0102:
    // C9" (8) the padding is 2 and 5, so both notes begin after 13 characters.
    for (size_t n = 0; n < heads.size(); ++n)
      lines += (n == 0 ? "" : "\n") + heads[n] + std::string(width + 2 - heads[n].size(), ' ') +
               statementNote(a, a.statements[it->second[n]]);
    if (it->second.size() > kShown) lines += "\n...";
    if (std::string all = statementsNote(a, it->second); !all.empty()) lines += "\n" + all;
    return lines;
  };
  if (const Occurrence* o = found.occurrence) {
    const bool macro = o->kind == Occurrence::Kind::Call || o->kind == Occurrence::Kind::Define;
    const Place& at = o->kind == Occurrence::Kind::Call       ? a.macroCalls[o->target].place
                      : o->kind == Occurrence::Kind::Define   ? index.macroNames[o->target]
                      : o->kind == Occurrence::Kind::Definition
                          ? a.symbols[o->target].definitions[o->item].place
                          : a.symbols[o->target].uses[o->item];
    range = rangeOf(run, at);
    if (macro) {
      const analysis::Macro& m = a.macros[macroOf(run, *o)];
      text = "macro " + code(m.name) + ", defined at " + placeText(run, m.place);
      std::string body;
      // Copies at most six lines of the body. The line end that completes the sixth is counted but
      // not copied, so the text does not end in an empty line, and the dots are added only if
      // something of the body is left after it.
      size_t lines = 0, k = 0;
      for (; k < m.body.size() && lines < kBodyLinesShown; ++k) {
        if (m.body[k] == '\n') ++lines;
        if (lines < kBodyLinesShown) body += m.body[k];
      }
      if (k < m.body.size()) body += "\n...";
      if (!body.empty()) text += "\n\n" + block(body);
      // What the call's expansion assembled to.
      if (o->kind == Occurrence::Kind::Call)
        if (std::string bytes = statements(); !bytes.empty()) text += "\n\n" + block(bytes);
    } else {
      const Symbol& s = a.symbols[o->target];
      text = std::string(kindText(s.kind)) + " " + code(s.name);
      if (s.kind == SymbolKind::Segment) {
        text += ", base " + valueText(s.value);
      } else if (s.defined && s.kind == SymbolKind::Set) {
        // Counts the definitions made so far, so the value in force is that of definition `before
        // - 1`. A definition counts itself; a use takes its count from the analysis. For X set to
        // 1, used, then set to 2, the use shows "0001H (1) here, 0002H (2) at the end".
        size_t before =
            o->kind == Occurrence::Kind::Definition ? o->item + 1 : s.definitionsBeforeUse[o->item];
        if (before > 0) {
          text += " = " + valueText(s.definitions[before - 1].value) + " here";
          if (s.definitions[before - 1].value != s.value)
            text += ", " + valueText(s.value) + " at the end";
        } else {
          // The use comes before the first definition, so no value can be given for this spot,
          // only the final one.
          text += " = " + valueText(s.value) + " at the end";
        }
      } else if (s.defined) {
        text += " = " + valueText(s.value);
      }
      std::string where;
      // Three places are written out and the others counted: five definitions give three places
      // and "and 2 more".
      for (size_t d = 0; d < s.definitions.size() && d < 3; ++d)
        where += (d == 0 ? "" : ", ") + placeText(run, s.definitions[d].place);
      if (s.definitions.size() > 3)
        where += " and " + std::to_string(s.definitions.size() - 3) + " more";
      text += "\n\n" + (where.empty() ? std::string("defined nowhere") : "defined at " + where) +
              "; " + timesText(s.uses.size(), "used");
    }
  } else if (std::string bytes = statements(); !bytes.empty()) {
    text = block(bytes);
  }
  if (text.empty()) return nullptr;
  json result{{"contents", {{"kind", markdown_ ? "markdown" : "plaintext"}, {"value", text}}}};
  if (range) result["range"] = toJson(*range);
  return result;
}

// --- Definition, references, highlights ---

json Answers::definition(const Run& run, const std::string& path, Position position) {
  // A macro goes to the name in the define of the very definition the call used, which matters
  // when a name is defined several times. A symbol goes to its definitions, and an include to the
  // start of the file it opened.
  const Found found = find(run, path, position);
  const analysis::Analysis& a = run.analysis;
  json out = json::array();
  if (const Occurrence* o = found.occurrence) {
    if (o->kind == Occurrence::Kind::Call || o->kind == Occurrence::Kind::Define) {
      json at = location(run, indexOf(run).macroNames[macroOf(run, *o)]);
      if (at.is_null()) return nullptr;
      out.push_back(std::move(at));
      return out;
    }
    const Symbol& s = a.symbols[o->target];
    std::vector<const analysis::Definition*> targets;
    if (o->kind == Occurrence::Kind::Definition) {
      // A definition answers with itself, so the jump from it stays where it is instead of going
      // to another definition of the same name.
      targets.push_back(&s.definitions[o->item]);
    } else if (s.kind == SymbolKind::Set && s.definitionsBeforeUse[o->item] > 0) {
      // The definition whose value the use takes.
      targets.push_back(&s.definitions[s.definitionsBeforeUse[o->item] - 1]);
    } else {
      // Other symbols list all their definitions, so one defined twice by mistake offers both
      // places; so does a set symbol used before it is first set.
      for (const analysis::Definition& d : s.definitions) targets.push_back(&d);
    }
    for (const analysis::Definition* d : targets)
      if (json at = location(run, d->place); !at.is_null()) out.push_back(std::move(at));
    return out.empty() ? json(nullptr) : out;
  }
  if (found.inclusion != analysis::kNoFile) {
    const analysis::Inclusion& inclusion = a.inclusions[found.inclusion];
    if (!inclusion.found) return nullptr;
    out.push_back(
        json{{"uri", workspace_.uriOf(run.pathOf(inclusion.file))}, {"range", toJson(Range{})}});
    return out;
  }
  return nullptr;
}

// Gathers the definitions and uses of one symbol over several runs. `run` must itself be one of
// `runs`, by address: it is recognized by its pointer, and its places are added only when the loop
// reaches it.
std::vector<Answers::SymbolPlace> Answers::symbolPlaces(const std::vector<const Run*>& runs,
                                                        const Run& run, const Occurrence& o) {
  const Symbol& s = run.analysis.symbols[o.target];
  // The same symbol in another run: the same name defined at the same place, or undefined
  // there too and used in a file of this run.
  auto identity = [](const Run& r, const Symbol& symbol) {
    // Only the first definition counts for identity, and an empty string means undefined. The path
    // is in it because file numbers differ between runs.
    if (symbol.definitions.empty()) return std::string();
    const Place& p = symbol.definitions.front().place;
    return r.pathOf(p.file) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
  };
  const std::string self = identity(run, s);
  std::vector<SymbolPlace> places;
  auto add = addsOnce(places);
  for (const Run* r : runs) {
    const Index& index = indexOf(*r);
    auto it = index.symbols.find(s.name);
    if (it == index.symbols.end()) continue;
    const Symbol& other = r->analysis.symbols[it->second];
    if (r != &run && identity(*r, other) != self) continue;
    if (r != &run && self.empty()) {
      // Two undefined symbols of one name have no place to compare, so they count as one only if
      // the other run read a file in which this run uses the name. Otherwise unrelated programs
      // that both lack the same label would be joined.
      bool shares = false;
      for (const Place& use : s.uses)
        if (r->read.count(run.pathOf(use.file)) > 0) shares = true;
      if (!shares) continue;
    }
    for (const analysis::Definition& d : other.definitions) add(*r, d.place, true);
    for (const Place& use : other.uses) add(*r, use, false);
  }
  return places;
}

// The place is part of the identity, so two definitions of one name are two macros, while the same
// define read by several runs is one. Case is folded, as in the other comparisons of macro names
// here.
std::string Answers::macroIdentity(const Run& run, const analysis::Macro& macro) {
  return lowerCase(macro.name) + "\n" + run.pathOf(macro.place.file) + ":" +
         std::to_string(macro.place.line) + ":" + std::to_string(macro.place.column);
}

std::vector<Answers::SymbolPlace> Answers::callPlaces(const std::vector<const Run*>& runs,
                                                      const Run& run, uint32_t macro) {
  const std::string self = macroIdentity(run, run.analysis.macros[macro]);
  std::vector<SymbolPlace> places;
  auto add = addsOnce(places);
  for (const Run* r : runs) {
    const analysis::Analysis& a = r->analysis;
    const Index& index = indexOf(*r);
    // Marked by macro number, since one run can hold the same definition more than once, as when
    // its file is included twice. Calls are then tested by number, without building their identity
    // again.
    std::vector<bool> same(a.macros.size());
    for (uint32_t k = 0; k < a.macros.size(); ++k) {
      same[k] = macroIdentity(*r, a.macros[k]) == self;
      if (same[k]) add(*r, index.macroNames[k], true);
    }
    for (const analysis::MacroCall& call : a.macroCalls)
      if (same[call.macro]) add(*r, call.place, false);
  }
  return places;
}

json Answers::references(const std::vector<const Run*>& runs, const Run& run,
                         const std::string& path, Position position, bool withDefinitions) {
  const Found found = find(run, path, position);
  // An empty list, not null, also when the cursor is on nothing or on an include name.
  if (found.occurrence == nullptr) return json::array();
  const Occurrence& o = *found.occurrence;
  const bool macro = o.kind == Occurrence::Kind::Call || o.kind == Occurrence::Kind::Define;
  const std::vector<SymbolPlace> places =
      macro ? callPlaces(runs, run, macroOf(run, o)) : symbolPlaces(runs, run, o);
  json out = json::array();
  std::set<std::string> seen;
  for (const SymbolPlace& p : places) {
    if (p.definition && !withDefinitions) continue;
    json at = location(*p.run, p.place);
    // Uses in one macro call stand at the call, once.
    if (!at.is_null() && seen.insert(keyOf(at)).second) out.push_back(std::move(at));
  }
  return out;
}

// Looks at one run only, so file numbers can be compared directly. Ranges are kept once, and as
// definitions are gathered before uses, a spot that is both is marked as a write.
json Answers::highlights(const Run& run, const std::string& path, Position position) {
  const Found found = find(run, path, position);
  if (found.occurrence == nullptr) return nullptr;
  const Occurrence& o = *found.occurrence;
  const bool call = o.kind == Occurrence::Kind::Call || o.kind == Occurrence::Kind::Define;
  const std::vector<SymbolPlace> places =
      call ? callPlaces({&run}, run, macroOf(run, o)) : symbolPlaces({&run}, run, o);
  json out = json::array();
  std::set<std::string> seen;
  for (const SymbolPlace& p : places) {
    if (p.place.file != found.file) continue;
    const std::optional<Range> range = rangeOf(run, p.place);
    if (!range) continue;
    const int kind = call ? kHighlightText : p.definition ? kHighlightWrite : kHighlightRead;
    json highlight{{"range", toJson(*range)}, {"kind", kind}};
    if (seen.insert(toJson(*range).dump()).second) out.push_back(std::move(highlight));
  }
  return out;
}

// --- Rename ---

json Answers::prepareRename(const std::vector<const Run*>& runs, const Run& run,
                            const std::string& path, Position position, Refusal& refusal) {
  // Answers whether the symbol can be renamed by plain text edits, and sets the refusal's message
  // when it cannot. A single place that cannot be edited, in whichever run, refuses the whole
  // rename, because a partial one would leave the program with two names.
  const Found found = find(run, path, position);
  const Occurrence* o = found.occurrence;
  if (o == nullptr || o->kind == Occurrence::Kind::Call || o->kind == Occurrence::Kind::Define) {
    refusal.message = o == nullptr ? "there is no symbol here to rename"
                                   : "a macro is renamed in its define and its calls by hand";
    return nullptr;
  }
  const Symbol& s = run.analysis.symbols[o->target];
  if (s.kind != SymbolKind::Label && s.kind != SymbolKind::Equate && s.kind != SymbolKind::Set) {
    refusal.message = "only a label, an equate or a set symbol can be renamed, and " + s.name +
                      " is a " + std::string(kindText(s.kind));
    return nullptr;
  }
  for (const SymbolPlace& p : symbolPlaces(runs, run, *o)) {
    if (p.place.produced) {
      refusal.message = s.name + " stands in text that a macro produces, at " +
                        placeText(*p.run, p.place) + ": rename it in the macro by hand";
      return nullptr;
    }
    // Without both columns the extent of the old name is only a guess, good enough to show but not
    // to overwrite.
    if (p.place.column == 0 || p.place.endColumn <= p.place.column) {
      refusal.message =
          "where " + s.name + " is written at " + placeText(*p.run, p.place) + " is not known";
      return nullptr;
    }
  }
  const Place& at =
      o->kind == Occurrence::Kind::Definition ? s.definitions[o->item].place : s.uses[o->item];
  const std::optional<Range> range = rangeOf(run, at);
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (!range || !text) {
    refusal.message = "the text of " + path + " cannot be read";
    return nullptr;
  }
  // The placeholder is cut from the text and not taken from the symbol, so the user sees the name
  // as it is written here and not in the form the analysis keeps.
  const size_t from = text->offsetAt(range->start, encoding_),
               to = text->offsetAt(range->end, encoding_);
  return json{{"range", toJson(*range)}, {"placeholder", text->bytes().substr(from, to - from)}};
}

// All checks are done before the first edit is made, so the answer is either a complete set of
// edits or null with a message.
json Answers::rename(const std::vector<const Run*>& runs, const Run& run, const std::string& path,
                     Position position, const std::string& newName, Refusal& refusal) {
  if (prepareRename(runs, run, path, position, refusal).is_null()) return nullptr;
  // The pointer can be used without a test only because prepareRename succeeded just above: it
  // refuses when there is no occurrence, and when it is a macro's.
  const Occurrence& o = *find(run, path, position).occurrence;
  const Symbol& s = run.analysis.symbols[o.target];
  const std::vector<SymbolPlace> places = symbolPlaces(runs, run, o);
  if (!analysis::isAssemblerName(newName)) {
    refusal.message = "'" + newName +
                      "' is not a name: a letter, '_' or '.', then letters, digits, "
                      "'_' or '.'";
    return nullptr;
  }
  // The new name must suit each run that holds a place of the symbol, since the edits change the
  // files of them all. If one of them accepts the undocumented words, those count as reserved for
  // the whole rename.
  std::set<const Run*> involved;
  for (const SymbolPlace& p : places) involved.insert(p.run);
  bool undocumented = false;
  for (const Run* r : involved) undocumented = undocumented || r->analysis.undocumented;
  if (analysis::isReservedWord(newName, undocumented)) {
    refusal.message = "'" + newName + "' is a reserved word";
    return nullptr;
  }
  // The macro phase would expand a macro's name wherever the new name stands.
  const std::string macroName = lowerCase(std::string_view(newName).substr(0, 33));
  for (std::string_view builtin : analysis::builtinMacroNames())
    if (builtin == macroName) {
      refusal.message = "'" + newName + "' is a built-in macro";
      return nullptr;
    }
  const std::string folded = analysis::foldedName(newName);
  for (const Run* r : involved) {
    for (const analysis::Macro& m : r->analysis.macros)
      if (lowerCase(m.name) == macroName) {
        refusal.message =
            "'" + newName + "' is the name of the macro defined at " + placeText(*r, m.place);
        return nullptr;
      }
    const Index& index = indexOf(*r);
    // A folded name equal to the present one is let through: it is the same symbol spelled
    // otherwise. The size picks the message, as a new name longer than its folded form was cut and
    // may clash with a symbol that looks different.
    if (folded != s.name && index.symbols.count(folded) > 0) {
      refusal.message = newName.size() <= folded.size()
                            ? "'" + newName + "' is already the symbol " + folded
                            : "'" + newName + "' would meet the symbol " + folded +
                                  ": names are significant to 8 characters";
      return nullptr;
    }
  }
  json changes = json::object();
  std::set<std::string> seen;
  for (const SymbolPlace& p : places) {
    const std::optional<Range> range = rangeOf(*p.run, p.place);
    if (!range) continue;
    const std::string uri = workspace_.uriOf(p.run->pathOf(p.place.file));
    // Two runs that share a file lead to the same spot twice, and two edits of one range would
    // overlap, which the protocol does not allow.
    if (!seen.insert(uri + toJson(*range).dump()).second) continue;
    changes[uri].push_back(json{{"range", toJson(*range)}, {"newText", newName}});
  }
  return json{{"changes", std::move(changes)}};
}

// --- Symbols ---

json Answers::documentSymbols(const std::vector<const Run*>& runs, const std::string& path,
                              bool hierarchical) {
  struct Entry {
    Range line;
    Range name;
    std::string text;
    std::string detail;
    int kind;
  };
  // The key orders by line, character and name, and try_emplace keeps the first entry, so a file
  // read by several runs lists each symbol once, with the detail of the first run that had it.
  std::map<std::tuple<uint32_t, uint32_t, std::string>, Entry> entries;  // in the text's order
  for (const Run* run : runs) {
    const uint32_t file = run->fileNumber(path);
    if (file == analysis::kNoFile) continue;
    auto add = [&](const Place& place, const std::string& name, std::string detail, int kind) {
      const std::optional<Range> range = rangeOf(*run, place);
      if (!range) return;
      // With both columns at 0, rangeOf gives the whole line instead of the name.
      Place whole = place;
      whole.column = whole.endColumn = 0;
      Range line = rangeOf(*run, whole).value_or(*range);
      line.start.character = 0;
      // The protocol requires the name's range to lie inside the full one. The start is moved to
      // character 0 and the end out to the name's end where the line's range stops short of it.
      if (line.end.line == range->end.line && line.end.character < range->end.character)
        line.end = range->end;
      entries.try_emplace({range->start.line, range->start.character, name},
                          Entry{line, *range, name, std::move(detail), kind});
    };
    for (const Symbol& s : run->analysis.symbols) {
      // The file of the first definition lists the symbol; a set symbol changed again in another
      // file does not appear there.
      if (s.definitions.empty() || s.definitions.front().place.file != file) continue;
      std::string detail(kindText(s.kind));
      if (s.defined) detail += " = " + valueText(s.value);
      add(s.definitions.front().place, s.name, detail, symbolKindNumber(s.kind));
    }
    const analysis::Analysis& a = run->analysis;
    for (uint32_t k = 0; k < a.macros.size(); ++k)
      if (a.macros[k].place.file == file)
        add(indexOf(*run).macroNames[k], a.macros[k].name, "macro", kSymbolOperator);
  }
  json out = json::array();
  for (const auto& [key, e] : entries) {
    // An editor that knows nested symbols gets both the line's and the name's range; the others
    // get the older flat form, which has one location and no detail.
    if (hierarchical)
      out.push_back(json{{"name", e.text},
                         {"detail", e.detail},
                         {"kind", e.kind},
                         {"range", toJson(e.line)},
                         {"selectionRange", toJson(e.name)}});
    else
      out.push_back(
          json{{"name", e.text},
               {"kind", e.kind},
               {"location", {{"uri", workspace_.uriOf(path)}, {"range", toJson(e.name)}}}});
  }
  return out;
}

// Each symbol and macro is offered once for a name, file and line, whichever runs know it. After
// 1000 results `add` returns at once, so runs earlier in the list have precedence.
json Answers::workspaceSymbols(const std::vector<const Run*>& runs, const std::string& query) {
  json out = json::array();
  std::set<std::string> seen;
  auto add = [&](const Run& run, const Place& place, const std::string& name, int kind) {
    if (out.size() >= kItemsMax || !subsequence(name, query)) return;
    const std::string& path = run.pathOf(place.file);
    if (path.empty() || !seen.insert(name + "\n" + path + ":" + std::to_string(place.line)).second)
      return;
    json at = location(run, place);
    if (at.is_null()) return;
    out.push_back(json{{"name", name},
                       {"kind", kind},
                       {"location", std::move(at)},
                       {"containerName", std::string(run.analysis.fileName(place))}});
  };
  for (const Run* run : runs) {
    for (const Symbol& s : run->analysis.symbols)
      if (!s.definitions.empty())
        add(*run, s.definitions.front().place, s.name, symbolKindNumber(s.kind));
    for (uint32_t k = 0; k < run->analysis.macros.size(); ++k)
      add(*run, indexOf(*run).macroNames[k], run->analysis.macros[k].name, kSymbolOperator);
  }
  return out;
}

// Gives the name as its first definition spells it, since the analysis may keep it folded and cut.
// It falls back to the kept name where the spelling cannot be read: no definition, produced text,
// no exact columns or no text.
std::string Answers::writtenName(const Run& run, const Symbol& symbol) {
  if (symbol.definitions.empty()) return symbol.name;
  const Place& p = symbol.definitions.front().place;
  if (p.produced || p.endColumn <= p.column || p.column == 0) return symbol.name;
  const std::shared_ptr<const Text> text = workspace_.text(run.pathOf(p.file));
  if (!text) return symbol.name;
  const size_t from = text->offsetOfLineColumn(p.line, p.column);
  const size_t to = text->offsetOfLineColumn(p.line, p.endColumn);
  return text->bytes().substr(from, to - from);
}

// --- Completion ---

json Answers::completion(const Run* run, const std::string& path, Position position) {
  const std::shared_ptr<const Text> text = workspace_.text(path);
  json items = json::array();
  // This holds a copy of the empty list. What is pushed to `items` later reaches the answer only
  // through the assignments before the returns below; the early returns answer with nothing.
  json result{{"isIncomplete", false}, {"items", items}};
  if (!text) return result;
  const std::string& t = text->bytes();
  const size_t offset = text->offsetAt(position, encoding_);
  const size_t lineStart = text->lineStartAround(offset);
  const std::string_view before = std::string_view(t).substr(lineStart, offset - lineStart);

  // A comment takes no completion: a ";" outside a string begins it.
  for (size_t k = 0; k < before.size(); ++k) {
    // Skips a string so that a semicolon in it does not count, as in DB ";". A backslash takes the
    // next character along, so an escaped quote does not end the string, and a string still open
    // runs to the cursor.
    if (before[k] == '"') {
      for (++k; k < before.size() && before[k] != '"'; ++k)
        if (before[k] == '\\') ++k;
    } else if (before[k] == ';') {
      return result;
    }
  }
  bool incomplete = false;
  auto push = [&](json item) {
    if (items.size() >= kItemsMax) {
      // Tells the editor that the list was cut, so that it asks again with more letters instead of
      // filtering what it has.
      incomplete = true;
      return;
    }
    items.push_back(std::move(item));
  };
  auto edit = [&](size_t from, const std::string& newText) {
    // The edit runs from the start of the typed part to the cursor, so the choice replaces those
    // letters, whatever their case, and is not put after them.
    return json{{"range", toJson(Range{text->positionAt(from, encoding_), position})},
                {"newText", newText}};
  };

  // A file name inside include( or sinclude(.
  const std::string lowerBefore = lowerCase(before);
  // The search for the shorter word finds sinclude( too, which ends in the same eight characters.
  // The last one on the line counts, and only while no parenthesis closes it before the cursor.
  if (const size_t call = lowerBefore.rfind("include(");
      call != std::string::npos && before.find(')', call) == std::string::npos) {
    std::string_view typed = before.substr(call + 8);
    while (!typed.empty() && (isBlank(typed.front()) || typed.front() == '`'))
      typed.remove_prefix(1);
    // Splits what is typed at the last slash: "lib/de" gives the directory part "lib/" and the
    // name part "de". Only the name part is matched and replaced, so the directory already typed
    // stays.
    const size_t slash = typed.rfind('/');
    const std::string directoryPart(slash == std::string_view::npos ? ""
                                                                    : typed.substr(0, slash + 1));
    const std::string_view namePart =
        slash == std::string_view::npos ? typed : typed.substr(slash + 1);
    // Where include looks: as written (from the run's directory), beside the including file,
    // then in each --include-dir.
    std::vector<std::string> directories;
    const std::string root = run != nullptr ? run->root : path.substr(0, path.rfind('/'));
    directories.push_back(joinPath(root, directoryPart.empty() ? "." : directoryPart));
    directories.push_back(
        joinPath(path.substr(0, path.rfind('/')), directoryPart.empty() ? "." : directoryPart));
    if (run != nullptr) {
      constexpr std::string_view kOption = "--include-dir";
      const std::vector<std::string>& arguments = run->arguments;
      // The option comes in two forms, with "=" and the directory in one argument, or with the
      // directory in the next; the second form steps over the argument it takes. An option without
      // a directory is passed over.
      for (size_t k = 0; k < arguments.size(); ++k) {
        const std::string& a = arguments[k];
        std::string dir;
        if (a.rfind(std::string(kOption) + "=", 0) == 0)
          dir = a.substr(kOption.size() + 1);
        else if (a == kOption && k + 1 < arguments.size())
          dir = arguments[++k];
        if (!dir.empty())
          directories.push_back(
              joinPath(joinPath(root, dir), directoryPart.empty() ? "." : directoryPart));
      }
    }
    std::set<std::string> offered;
    const size_t from = offset - namePart.size();
    for (const std::string& directory : directories)
      for (const std::string& name : workspace_.listDirectory(directory)) {
        if (name.empty() || name[0] == '.' || !startsWithFolded(name, namePart)) continue;
        // A name found in several of the directories is offered once, for the first directory that
        // has it, in the order in which include looks.
        if (!offered.insert(name).second) continue;
        // A folder is inserted with its slash, so the next request takes it as the directory part
        // and lists what is in it.
        const bool folder = workspace_.isDirectory(joinPath(directory, name));
        push(json{{"label", folder ? name + "/" : name},
                  {"kind", folder ? kItemFolder : kItemFile},
                  {"textEdit", edit(from, folder ? name + "/" : name)}});
      }
    result["items"] = std::move(items);
    result["isIncomplete"] = incomplete;
    return result;
  }

  size_t wordStart = before.size();
  while (wordStart > 0 && isNameChar(before[wordStart - 1])) --wordStart;
  const std::string_view word = before.substr(wordStart);
  const size_t from = lineStart + wordStart;
  // The operation stands after the labels (each NAME:), the operands after the operation.
  std::string_view head = before.substr(0, wordStart);
  // Each round takes off the blanks and one label with its colon. "LOOP: " before the word leaves
  // nothing, so an operation is expected; "LOOP: MVI " leaves "MVI ", which has no colon after it,
  // so the cursor is among the operands.
  for (;;) {
    while (!head.empty() && isBlank(head.front())) head.remove_prefix(1);
    size_t n = 0;
    while (n < head.size() && isNameChar(head[n])) ++n;
    if (n == 0 || n >= head.size() || head[n] != ':') break;
    head.remove_prefix(n + 1);
  }
  const bool operation = head.empty();
  // Reserved words in lower case where the user writes them so.
  std::string_view sample = word.empty() ? before : word;
  const bool lowerWords =
      std::any_of(sample.begin(), sample.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
      std::none_of(sample.begin(), sample.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  // The group is a digit put before the label for sorting: "0" the program's own symbols and
  // macros, "1" instructions, registers and conditions, "2" directives, "3" built-in macros, "4"
  // operators.
  auto offer = [&](const std::string& label, int kind, const std::string& detail,
                   const char* group) {
    if (!startsWithFolded(label, word)) return;
    json item{{"label", label},
              {"kind", kind},
              {"sortText", std::string(group) + label},
              {"textEdit", edit(from, label)}};
    if (!detail.empty()) item["detail"] = detail;
    push(std::move(item));
  };
  // Without a run there is no analysis to tell what the program is assembled for, so the words of
  // level 1 without the undocumented ones are offered.
  const int16_t level = run != nullptr ? run->analysis.machineLevel : 1;
  const bool undocumented = run != nullptr && run->analysis.undocumented;
  for (const analysis::ReservedWord& w : analysis::reservedWords(level, undocumented)) {
    const std::string label = lowerWords ? lowerCase(w.name) : w.name;
    switch (w.kind) {
      case analysis::WordKind::Instruction:
        if (operation) offer(label, kItemKeyword, "instruction", "1");
        break;
      case analysis::WordKind::Directive:
        if (operation) offer(label, kItemKeyword, "directive", "2");
        break;
      case analysis::WordKind::Register:
        if (!operation) offer(label, kItemEnumMember, "register", "1");
        break;
      case analysis::WordKind::Condition:
        if (!operation) offer(label, kItemEnumMember, "condition", "1");
        break;
      case analysis::WordKind::Operator:
        if (!operation) offer(label, kItemKeyword, "operator", "4");
        break;
    }
  }
  for (std::string_view builtin : analysis::builtinMacroNames())
    offer(std::string(builtin), kItemOperator, "built-in macro", "3");
  if (run != nullptr) {
    std::set<std::string> macros;
    // Walks from the last definition to the first and takes a name once, so a macro defined again
    // is offered with its latest body.
    for (auto m = run->analysis.macros.rbegin(); m != run->analysis.macros.rend(); ++m) {
      if (!macros.insert(lowerCase(m->name)).second) continue;
      const std::string firstLine = m->body.substr(0, m->body.find('\n'));
      offer(m->name, kItemOperator, "macro: " + firstLine, "0");
    }
    // An operand names any symbol; an operation only a segment, which switches to it.
    for (const Symbol& s : run->analysis.symbols) {
      // The kept name has at most 8 significant characters, so the typed word is cut to 8 for this
      // test; a ninth letter would otherwise rule the symbol out. `offer` then tests the whole
      // word against the name as written.
      if (!s.defined || (operation && s.kind != SymbolKind::Segment) ||
          !startsWithFolded(s.name, word.substr(0, 8)))
        continue;
      offer(writtenName(*run, s), itemKindNumber(s.kind),
            std::string(kindText(s.kind)) + " = " + valueText(s.value), "0");
    }
  }
  result["items"] = std::move(items);
  result["isIncomplete"] = incomplete;
  return result;
}

// --- Signature help ---

json Answers::signatureHelp(const Run& run, const std::string& path, Position position) {
  // Finds the call around the cursor by reading the text backwards, so it also works for a call
  // the user is still typing and no run has met.
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (!text) return nullptr;
  const std::string& t = text->bytes();
  const size_t offset = text->offsetAt(position, encoding_);
  const size_t limit = offset > kCallLookBack ? offset - kCallLookBack : 0;
  // Back to the parenthesis that is still open: the commas at its depth count the argument.
  size_t open = std::string::npos;
  uint32_t commas = 0;
  int depth = 0, quotes = 0;
  // k is one past the character looked at, which lets the unsigned counter run down to 0 without
  // wrapping.
  for (size_t k = offset; k > limit; --k) {
    const char c = t[k - 1];
    // Read backwards, the closing quote comes first, so it opens the nesting and the backquote
    // ends it. In DELAY(`a,b', with the cursor at the end, the comma inside the quotes is ignored
    // and the one after them counts, so the second argument is active.
    if (c == '\'')
      ++quotes;
    else if (c == '`' && quotes > 0)
      --quotes;
    if (quotes > 0 || c == '`') continue;
    if (c == ')')
      ++depth;
    else if (c == '(' && depth > 0)
      --depth;
    else if (c == '(') {
      open = k - 1;
      break;
    } else if (c == ',' && depth == 0)
      ++commas;
  }
  if (open == std::string::npos) return nullptr;
  size_t nameStart = open;
  while (nameStart > 0 && isNameChar(t[nameStart - 1])) --nameStart;
  // A parenthesis with no name before it, as in an expression, is no call.
  if (nameStart == open) return nullptr;
  const std::string name = lowerCase(std::string_view(t).substr(nameStart, open - nameStart));
  const analysis::Analysis& a = run.analysis;
  const analysis::Macro* macro = nullptr;
  // The call the run met there names the definition it used; else the last of that name.
  const linemap::LineColumn at = text->lineColumnAt(nameStart);
  const uint32_t file = run.fileNumber(path);
  // Compares the exact place of the call in the run. The loop has no break, so of several calls
  // recorded at one place the last decides.
  for (const analysis::MacroCall& call : a.macroCalls)
    if (call.place.file == file && call.place.line == at.line && call.place.column == at.column)
      macro = &a.macros[call.macro];
  for (auto m = a.macros.rbegin(); macro == nullptr && m != a.macros.rend(); ++m)
    if (lowerCase(m->name) == name) macro = &*m;
  if (macro == nullptr) return nullptr;
  std::string label = macro->name;
  json parameters = json::array();
  // A macro whose parameter count is 0 shows its bare name; with 2 the label is the name followed
  // by ($1, $2), and each parameter's label is a piece of it that the editor can highlight.
  if (macro->parameters > 0) {
    label += "(";
    for (int n = 1; n <= macro->parameters; ++n) {
      const std::string parameter = "$" + std::to_string(n);
      label += (n > 1 ? ", " : "") + parameter;
      parameters.push_back(json{{"label", parameter}});
    }
    label += ")";
  }
  json signature{{"label", label}, {"parameters", parameters}};
  const std::string firstLines = macro->body.substr(0, 200);
  signature["documentation"] =
      json{{"kind", markdown_ ? "markdown" : "plaintext"},
           {"value", markdown_ ? "```asm180\n" + firstLines + "\n```" : firstLines}};
  // Commas beyond the last parameter keep the last one active: with two parameters and three
  // commas the answer is min(3, 1), which is 1. Without parameters it is 0.
  return json{{"signatures", json::array({signature})},
              {"activeSignature", 0},
              {"activeParameter",
               std::min<uint32_t>(commas, macro->parameters > 0 ? macro->parameters - 1u : 0u)}};
}

// --- Document links ---

json Answers::documentLinks(const Run& run, const std::string& path) {
  // A link is made only for an include that found its file and whose name can still be read in the
  // text. A file that is included from here but could not be opened gets none, as there is nothing
  // to go to.
  json out = json::array();
  const uint32_t file = run.fileNumber(path);
  if (file == analysis::kNoFile) return out;
  const analysis::Analysis& a = run.analysis;
  for (uint32_t k = 1; k < a.inclusions.size(); ++k) {
    const analysis::Inclusion& inclusion = a.inclusions[k];
    if (inclusion.from.file != file || !inclusion.found) continue;
    const std::optional<Range> range = includeNameRange(run, k);
    if (!range) continue;
    out.push_back(
        json{{"range", toJson(*range)}, {"target", workspace_.uriOf(run.pathOf(inclusion.file))}});
  }
  return out;
}

}  // namespace asm180::lsp
