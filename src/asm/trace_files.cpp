#include "asm/trace_files.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "asm/pass2.h"
#include "linemap/line_map.h"
#include "settings/command.h"

namespace asm180 {

namespace {

// The memory as DeZog reads a program without banks: one slot at 0 of 64 KB pages. DeZog
// knows this model only with 32 pages; all code is in page 0.
constexpr std::string_view kSldMemory = "pages.size:65536,pages.count:32,slots.count:1,slots.adr:0";
constexpr size_t kWriteBlock = 65536;

// Where a line and column of the assembler's input came from, in the user's files.
struct UserPlace {
  std::string_view file;  // empty when not known
  uint32_t line = 0;
  // For text a macro produced: the define of the outermost macro (empty and 0 otherwise, and
  // for a macro of the command line).
  std::string_view definitionFile;
  uint32_t definitionLine = 0;
};

bool inAFile(const linemap::Place& place) {
  return place.inclusion != linemap::kNowhere && place.inclusion != linemap::kCommandLine;
}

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

// The symbols of the listing's symbol table, in its order.
std::vector<SymbolRecord*> listedSymbols(SymbolTable& symbols) {
  return symbols.listedInOrder();
}

std::string symbolName(const SymbolRecord& symbol) {
  std::string name(symbol.name.data(), symbol.name.size());
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Collects text and writes it in blocks; a short write is fatal, as for the object file.
class BlockWriter {
 public:
  explicit BlockWriter(host::OutputFile& file) : file_(file) {}
  std::string text;
  void flushIfFull() {
    if (text.size() >= kWriteBlock) flush();
  }
  void flush() {
    if (file_.write(text.data(), text.size()) < text.size())
      host::throwIoError(file_.name(), file_.lastWriteError());
    text.clear();
  }

 private:
  host::OutputFile& file_;
};

// One record of the debugging file: file|line|definition file|definition line|page|value|type|data.
void sldRecord(std::string& out, const UserPlace& at, int page, long value, char type,
               std::string_view data) {
  out += at.file;
  out += '|';
  out += std::to_string(at.line);
  out += '|';
  out += at.definitionFile;
  out += '|';
  out += std::to_string(at.definitionLine);
  out += '|';
  out += std::to_string(page);
  out += '|';
  out += std::to_string(value);
  out += '|';
  out += type;
  out += '|';
  out += data;
  out += '\n';
}

// A name the format cannot hold: its fields end at "|" and its records at a line end.
bool sldCannotHold(std::string_view name) {
  return name.find_first_of("|\r\n") != std::string_view::npos;
}

// The data of a K record: the comment up to a "|", where the field would end.
std::string_view commentData(std::string_view text) {
  return text.substr(0, text.find('|'));
}

// The version line, the keywords that comments may hold, the memory, then in the order of the
// source one T record for each instruction, one L record for each symbol of the symbol table
// where it is first defined and one K record for each comment that holds a keyword. Returns the
// name it cannot hold, or "" when it is written.
std::string writeSld(Pass2& st, host::OutputFile& file) {
  const linemap::LineMap& map = st.reporter->map();
  BlockWriter out(file);
  // DeZog looks for the keywords before the memory record.
  out.text = "|SLD.data.version|1\n||K|KEYWORDS|";
  for (std::string_view word : kCommentKeywords) {
    out.text += word;
    out.text += word == kCommentKeywords.back() ? '\n' : ',';
  }
  if (sldCannotHold(st.names.sourceName)) return st.names.sourceName;
  UserPlace source;
  source.file = st.names.sourceName;
  sldRecord(out.text, source, -1, -1, 'Z', kSldMemory);
  std::vector<bool> listed(st.symbols.size(), false), seen(st.symbols.size(), false);
  for (const SymbolRecord* symbol : listedSymbols(st.symbols)) listed[symbol->index] = true;
  for (const SourceEvent& e : st.trace->events()) {
    if (e.kind == SourceEvent::Kind::Use) continue;
    const bool instruction = e.kind == SourceEvent::Kind::Instruction;
    const bool comment = e.kind == SourceEvent::Kind::Comment;
    if (!instruction && !comment && (e.value >= listed.size() || !listed[e.value] || seen[e.value]))
      continue;
    const UserPlace at = userPlace(map, e.line, e.column);
    if (sldCannotHold(at.file)) return std::string(at.file);
    if (sldCannotHold(at.definitionFile)) return std::string(at.definitionFile);
    if (instruction) {
      sldRecord(out.text, at, 0, e.value, 'T', "");
    } else if (comment) {
      const KeptComment& kept = st.trace->comments()[e.value];
      sldRecord(out.text, at, 0, kept.address, 'K', commentData(kept.text));
    } else {
      seen[e.value] = true;
      const SymbolRecord& symbol = st.symbols.record(e.value);
      // A label is at the address its T records use, in the object file; an equate keeps its
      // value.
      const bool label = e.kind == SourceEvent::Kind::Label;
      const uint16_t value = label ? static_cast<uint16_t>(e.origin + symbol.value) : symbol.value;
      sldRecord(out.text, at, label ? 0 : -1, value, 'L', "," + symbolName(symbol) + ",");
    }
    out.flushIfFull();
  }
  out.flush();
  return "";
}

std::string placeText(const UserPlace& at) {
  if (at.file.empty()) return "-";
  return std::string(at.file) + ":" + std::to_string(at.line);
}

// One line for each symbol of the symbol table, in its order: the name, the value, where it is
// first defined and every place that uses it, each once, in the order of the source.
void writeXref(Pass2& st, host::OutputFile& file) {
  const linemap::LineMap& map = st.reporter->map();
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

void openTraceFiles(Pass2& st) {
  const Settings& settings = *st.settings;
  if (settings.sld)
    st.traceFiles.sld = st.host.fs.startOutput(settings::sldName(settings, st.names));
  if (settings.xref)
    st.traceFiles.xref = st.host.fs.startOutput(settings::xrefName(settings, st.names));
}

void completeTraceFiles(Pass2& st) {
  TraceFiles& files = st.traceFiles;
  if (files.sld) {
    if (std::string name = writeSld(st, *files.sld); !name.empty()) {
      st.outputErrors.push_back(files.sld->name() +
                                " is not written: the SLD format cannot hold the name '" + name +
                                "', which holds a \"|\" or a line end");
      files.sld.reset();  // the file from before stays as it was
    } else {
      files.sld->close();
    }
  }
  if (files.xref) {
    writeXref(st, *files.xref);
    files.xref->close();
  }
}

void commitTraceFiles(Pass2& st) {
  if (st.traceFiles.sld) st.traceFiles.sld->commit();
  if (st.traceFiles.xref) st.traceFiles.xref->commit();
  st.traceFiles = TraceFiles{};
}

}  // namespace asm180
