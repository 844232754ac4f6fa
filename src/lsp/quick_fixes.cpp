// Quick fixes: the edit that each hint of the gnu form names, a JR whose target is beyond its
// reach made a JP, and for a symbol that no file of the run defines, the include of a file of
// the workspace that does.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "analysis/language.h"
#include "analysis/long_options.h"
#include "lsp/answer_support.h"
#include "lsp/answers.h"
#include "settings/settings.h"

namespace asm180::lsp {

namespace {

using json = nlohmann::json;
using analysis::Place;
using support::lineKey;
using support::toJson;

// So many files that define a symbol are offered for it at most.
constexpr size_t kIncludesOffered = 8;

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The opcodes of JR and JR cc.
bool isRelativeJump(uint8_t opcode) {
  return opcode == 0x18 || opcode == 0x20 || opcode == 0x28 || opcode == 0x30 || opcode == 0x38;
}

// What the menu says for a hint's edit: "did you mean 'X'?" is "Change to 'X'", "write 'X'"
// says itself, and a note that only explains is the text the edit writes.
std::string hintTitle(const analysis::Note& note) {
  const std::string& text = note.text;
  constexpr std::string_view kAsked = "did you mean ", kWrite = "write ";
  if (text.starts_with(kAsked) && text.ends_with("?"))
    return "Change to " + text.substr(kAsked.size(), text.size() - kAsked.size() - 1);
  if (text.starts_with(kWrite)) return "Write " + text.substr(kWrite.size());
  const std::string& written = note.edit->text;
  return "Write " + (written.starts_with('"') ? written : "'" + written + "'");
}

// The directory part of a path, without its last slash.
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A path relative to a directory below which it is; empty when it is not below it.
std::string below(const std::string& path, const std::string& directory) {
  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  return path.starts_with(prefix) ? path.substr(prefix.size()) : std::string();
}

// The name that an include in `includer` gives `file` so that the include search finds it, as
// the macro phase searches: the name as written from the run's directory; with include
// directories, then from the includer's directory and from each of them. The shortest that
// finds it, or the file's own absolute name.
std::string includeName(Workspace& workspace, const Run& run, const std::string& includer,
                        const std::string& file) {
  std::vector<std::string> arguments = run.arguments;
  Settings settings;
  analysis::takeLongOptions(arguments, settings);
  std::vector<std::string> searched{run.root};
  if (!settings.includeDirs.empty()) {
    searched.push_back(directoryOf(includer));
    for (const std::string& dir : settings.includeDirs) searched.push_back(joinPath(run.root, dir));
  }
  auto finds = [&](const std::string& name) {
    for (const std::string& directory : searched)
      if (const std::string p = joinPath(directory, name); workspace.text(p) != nullptr)
        return p == file;
    return false;
  };
  std::string best = file;
  for (const std::string& directory : searched)
    if (const std::string name = below(file, directory);
        !name.empty() && name.size() < best.size() && finds(name))
      best = name;
  return best;
}

// Where an include call goes in a file, and the text that puts it there: after the last
// include written in the file, as that one is written (its indent, and its dnl if it has one);
// else after the comment lines that begin the file.
std::pair<size_t, std::string> includeEdit(const Run& run, uint32_t file, const Text& text,
                                           const std::string& call) {
  const std::string& t = text.bytes();
  const std::string lineEnd = t.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const analysis::Analysis& a = run.analysis;
  const analysis::Inclusion* last = nullptr;
  for (size_t k = 1; k < a.inclusions.size(); ++k) {
    const Place& from = a.inclusions[k].from;
    if (from.file == file && !from.produced && from.column != 0 &&
        (last == nullptr || from.line > last->from.line))
      last = &a.inclusions[k];
  }
  if (last != nullptr) {
    const size_t callStart = text.offsetOfLineColumn(last->from.line, last->from.column);
    const size_t lineStart = text.lineStartAround(callStart);
    const std::string_view line = text.lineAround(callStart);
    const size_t close = line.find(')', callStart - lineStart);
    const bool dnl = close != std::string_view::npos && line.substr(close + 1).starts_with("dnl");
    return {lineStart + line.size(), lineEnd + std::string(line.substr(0, callStart - lineStart)) +
                                         call + (dnl ? "dnl" : "")};
  }
  size_t at = 0;
  while (at < t.size()) {
    size_t k = at;
    while (k < t.size() && isBlank(t[k])) ++k;
    if (k >= t.size() || t[k] != ';') break;
    at = t.find('\n', k);
    at = at == std::string::npos ? t.size() : at + 1;
  }
  if (at == t.size() && !t.empty() && t.back() != '\n') return {at, lineEnd + call + "dnl"};
  return {at, call + "dnl" + lineEnd};
}

}  // namespace

json Answers::codeActions(const std::vector<const Run*>& runs, const std::string& path, Range range,
                          const json& given) {
  json out = json::array();
  const std::shared_ptr<const Text> text = workspace_.text(path);
  if (!text) return out;
  const std::string uri = workspace_.uriOf(path);
  std::set<std::string> seen;  // a fix that two runs find goes out once
  // The diagnostic of the client that a fix mends: the one at its place with its text.
  auto mended = [&](const Range& at, const analysis::Diagnostic& d) {
    json list = json::array();
    if (given.is_array())
      for (const json& c : given)
        if (c.is_object() && c.value("range", json()) == toJson(at) && c.contains("message") &&
            c["message"].is_string() && c["message"].get<std::string>().starts_with(d.text))
          list.push_back(c);
    return list;
  };
  auto offer = [&](std::string title, const std::string& fileUri, const Range& edited,
                   const std::string& newText, json diagnostics, bool preferred) {
    if (!seen.insert(title + "\n" + fileUri + toJson(edited).dump() + newText).second) return;
    json action{
        {"title", std::move(title)},
        {"kind", "quickfix"},
        {"edit",
         {{"changes",
           {{fileUri, json::array({json{{"range", toJson(edited)}, {"newText", newText}}})}}}}}};
    if (!diagnostics.empty()) action["diagnostics"] = std::move(diagnostics);
    if (preferred) action["isPreferred"] = true;
    out.push_back(std::move(action));
  };

  for (const Run* run : runs) {
    auto numbers = run->diagnosed.find(path);
    if (numbers == run->diagnosed.end()) continue;
    const analysis::Analysis& a = run->analysis;
    const uint32_t file = run->fileNumber(path);
    for (uint32_t number : numbers->second) {
      const analysis::Diagnostic& d = a.diagnostics[number];
      if (d.place.file != file || file == analysis::kNoFile) continue;
      // A diagnostic stands at one column, often after its operand: every one on the lines of
      // the range counts.
      const std::optional<Range> at = rangeOf(*run, d.place);
      if (!at || at->start.line < range.start.line || at->start.line > range.end.line) continue;

      for (const analysis::Note& note : d.notes) {
        if (!note.edit || note.edit->at.file != file) continue;
        if (const std::optional<Range> edited = rangeOf(*run, note.edit->at))
          offer(hintTitle(note), uri, *edited, note.edit->text, mended(*at, d), true);
      }

      // A JR too far from its target, written in the file: JP goes anywhere, one byte longer.
      if (analysis::isDisplacementRange(d.text)) {
        const Index& index = indexOf(*run);
        if (auto it = index.statements.find(lineKey(file, d.place.line));
            it != index.statements.end())
          for (uint32_t k : it->second) {
            const analysis::Statement& s = a.statements[k];
            const std::span<const uint8_t> bytes = a.statementBytes(s);
            if (s.place.produced || s.place.column == 0 || bytes.size() != 2 ||
                !isRelativeJump(bytes[0]))
              continue;
            const std::string& t = text->bytes();
            const size_t from = text->offsetOfLineColumn(s.place.line, s.place.column);
            if (from + 2 > t.size() || (t[from] != 'J' && t[from] != 'j') ||
                (t[from + 1] != 'R' && t[from + 1] != 'r') ||
                (from + 2 < t.size() && isNameChar(t[from + 2])))
              continue;
            const std::string jp{t[from], t[from + 1] == 'R' ? 'P' : 'p'};
            offer("Change JR to JP", uri,
                  Range{text->positionAt(from, encoding_), text->positionAt(from + 2, encoding_)},
                  jp, mended(*at, d), true);
          }
      }

      // An undefined symbol used here: the files of the workspace that define it.
      const Index& index = indexOf(*run);
      auto line = index.byLine.find(lineKey(file, d.place.line));
      if (!a.macroPhase || line == index.byLine.end()) continue;
      for (const Occurrence& o : line->second) {
        if (o.kind != Occurrence::Kind::Use || o.column != d.place.column) continue;
        const analysis::Symbol& symbol = a.symbols[o.target];
        if (symbol.defined) continue;
        std::vector<std::string> definers;
        auto consider = [&](const Run& other, const std::string& definer) {
          if (definer == path || run->read.count(definer) > 0 ||
              std::find(definers.begin(), definers.end(), definer) != definers.end())
            return;
          // A file that includes this one would include itself through it.
          for (uint32_t k = 0; k < other.analysis.inclusions.size(); ++k) {
            if (other.pathOf(other.analysis.inclusions[k].file) != path) continue;
            Place opening;
            opening.inclusion = k;
            for (const Place& from : other.analysis.includedFrom(opening))
              if (other.pathOf(from.file) == definer) return;
          }
          definers.push_back(definer);
        };
        // The file where a run defines the symbol; `itself`: only where that is its main file.
        auto definerIn = [&](const Run& other, bool itself) -> std::string {
          const Index& otherIndex = indexOf(other);
          auto it = otherIndex.symbols.find(symbol.name);
          if (it == otherIndex.symbols.end()) return {};
          const analysis::Symbol& s = other.analysis.symbols[it->second];
          if (!s.defined || s.definitions.empty()) return {};
          const std::string& definer = other.pathOf(s.definitions.front().place.file);
          return !itself || definer == other.main ? definer : std::string();
        };
        std::set<std::string> readByRuns;
        for (const Run* other : runs) {
          readByRuns.insert(other->read.begin(), other->read.end());
          if (std::string definer = definerIn(*other, false); !definer.empty())
            consider(*other, definer);
        }
        // The files that no run reads, each assembled alone.
        for (const std::string& source : workspace_.folderSources(path)) {
          if (definers.size() >= kIncludesOffered) break;
          if (readByRuns.count(source) > 0) continue;
          if (const Run* alone = workspace_.aloneRun(source))
            if (std::string definer = definerIn(*alone, true); !definer.empty())
              consider(*alone, definer);
        }
        std::sort(definers.begin(), definers.end());
        if (definers.size() > kIncludesOffered) definers.resize(kIncludesOffered);
        for (const std::string& definer : definers) {
          const std::string name = includeName(workspace_, *run, path, definer);
          const auto [where, newText] = includeEdit(*run, file, *text, "include(" + name + ")");
          const Position place = text->positionAt(where, encoding_);
          offer("Add include(" + name + "), which defines " + symbol.name, uri, Range{place, place},
                newText, mended(*at, d), definers.size() == 1);
        }
      }
    }
  }
  return out;
}

}  // namespace asm180::lsp
