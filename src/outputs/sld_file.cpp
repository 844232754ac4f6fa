#include <string>
#include <string_view>
#include <vector>

#include "codegen/source_trace.h"
#include "outputs/trace_files.h"
#include "outputs/trace_places.h"
#include "settings/command.h"

namespace asm180 {

namespace {

// The memory as DeZog reads a program without banks: one slot at 0 of 64 KB pages. DeZog
// knows this model only with 32 pages; all code is in page 0.
constexpr std::string_view kSldMemory = "pages.size:65536,pages.count:32,slots.count:1,slots.adr:0";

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
std::string writeSld(const OutputContext& st, host::OutputFile& file) {
  const linemap::LineMap& map = *st.map;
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

}  // namespace

OutputTakes SldFile::start(OutputContext& context) {
  return startFile(context, settings::sldName(settings_, context.names));
}

void SldFile::complete() {
  if (std::string name = writeSld(*context_, *file_); !name.empty()) {
    context_->errors.push_back(file_->name() +
                               " is not written: the SLD format cannot hold the name '" + name +
                               "', which holds a \"|\" or a line end");
    file_.reset();  // the file from before stays as it was
  } else {
    file_->close();
  }
}

}  // namespace asm180
