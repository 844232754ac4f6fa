#include "analysis/analysis.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "analysis/long_options.h"
#include "analysis/memory_files.h"
#include "asm/assembler.h"
#include "asm/output_sink.h"
#include "codegen/source_trace.h"
#include "lex/symbol_table.h"
#include "macro/macro.h"
#include "macro/macro_table.h"
#include "settings/command.h"
#include "timing/timing.h"

namespace asm180::analysis {

namespace {

// What the run prints is kept up to this many bytes: a macro that calls errprint in a loop
// does not fill the memory.
constexpr size_t kConsoleMax = 65536;

// Keeps what the run prints and serves no input.
class MemoryConsole : public host::Console {
 public:
  explicit MemoryConsole(std::string& text) : text_(text) {}
  void write(std::string_view text) override { keep(text); }
  bool readLine(std::string&) override { return false; }
  void errorLine(std::string_view text) override {
    keep(text);
    keep("\n");
  }
  void flush() override {}

 private:
  void keep(std::string_view text) {
    text_.append(text.substr(0, kConsoleMax - std::min(kConsoleMax, text_.size())));
  }
  std::string& text_;
};

// The times would show only in the listing, which is dropped.
class NoClock : public host::Clock {
 public:
  host::DateTime now() override { return {}; }
  host::DateTime sourceTime(host::File&) override { return {}; }
};

// A place of the line map in a file of the analysis, without its name's end.
Place placeIn(const linemap::LineMap& map, uint32_t file, const linemap::Place& at,
              bool withColumn) {
  Place place;
  if (at.inclusion == linemap::kCommandLine) {
    place.file = place.inclusion = kCommandLine;
  } else if (at.inclusion < map.inclusionCount()) {
    place.file = file;
    place.inclusion = at.inclusion;
    const linemap::LineColumn lineColumn = map.lineColumn(at, withColumn);
    place.line = lineColumn.line;
    place.column = lineColumn.column;
  }
  return place;
}

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// The notes of a diagnostic name the macros being expanded (a long chain is shortened with a
// "[ skipping ...]" line), and the last of them may be a hint.
bool isHint(std::string_view note) {
  return !note.starts_with("in expansion of macro ") && !note.starts_with("[ skipping ");
}

// The highest n of the references $1 to $9 in a macro's body.
uint8_t highestParameter(std::string_view body) {
  uint8_t highest = 0;
  for (size_t k = 0; k + 1 < body.size(); ++k)
    if (body[k] == '$' && body[k + 1] >= '1' && body[k + 1] <= '9')
      highest = std::max(highest, static_cast<uint8_t>(body[k + 1] - '0'));
  return highest;
}

std::string trimmedName(const SymbolName& name) {
  std::string text(name.data(), name.size());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Collects the results of the run as it goes: the reporter's lines, the code and line ends of
// pass 2 and, at its end, the symbols from the symbol table and what pass 1 noted.
class Collector : public report::LineSink, public OutputSink {
 public:
  Collector(Analysis& result, const linemap::LineMap& map) : result_(result), map_(map) {}

  // The input of the assembler, read again at the end for the lengths of the names.
  void readInputFrom(host::FileSystem& fs, const std::string& name) {
    inputFiles_ = &fs;
    inputName_ = name;
  }

  void line(const linemap::Place& place, bool withColumn, report::Severity severity,
            std::string_view text) override {
    const Place at = this->place(place, withColumn);
    std::vector<Diagnostic>& diagnostics = result_.diagnostics;
    if (severity != report::Severity::Note || diagnostics.empty())
      diagnostics.push_back(Diagnostic{at, severity, std::string(text), {}});
    else
      diagnostics.back().notes.push_back(Note{at, std::string(text), isHint(text), {}});
  }

  void edit(const linemap::Place& from, const linemap::Place& to, std::string_view text) override {
    std::vector<Diagnostic>& diagnostics = result_.diagnostics;
    if (diagnostics.empty() || diagnostics.back().notes.empty() ||
        !diagnostics.back().notes.back().hint)
      return;
    Place at = place(from, true);
    if (at.column == 0) return;
    at.endColumn = at.column + static_cast<uint32_t>(to.offset - from.offset);
    diagnostics.back().notes.back().edit = Note::Edit{at, std::string(text)};
  }

  TraceNeeds needs() const override {
    return {.statements = true, .uses = true, .comments = false, .timingMarks = true};
  }

  OutputTakes start(OutputContext& context) override {
    symbols_ = &context.symbols;
    trace_ = context.trace;
    return OutputTakes{.code = true, .lines = true};
  }

  void code(uint16_t address, const uint8_t* bytes, size_t count) override {
    blocks_.push_back({static_cast<uint32_t>(result_.bytes.size()), address});
    result_.bytes.insert(result_.bytes.end(), bytes, bytes + count);
  }

  void segmentSwitched(uint8_t) override { switched_ = true; }

  void lineEnd(const InputLine& line) override {
    if (switched_) {
      switchLines_.push_back(line.number);
      switched_ = false;
    }
    if (line.form != LineForm::Dropped) {
      ListedLine listed;
      listed.inputLine = line.number;
      listed.address = line.address;
      listed.codeOnly = line.form == LineForm::CodeOnly;
      listed.codeCount = static_cast<uint8_t>(std::min<uint32_t>(line.codeCount, 8));
      std::copy_n(line.code.begin(), listed.codeCount, listed.code.begin());
      result_.listed.push_back(listed);
    }
    if (line.inString) return;
    noteValuesUpTo(line.number);
    if (line.codeCount == 0) return;
    std::vector<Statement>& statements = result_.statements;
    // The further lines of a data statement carry on its bytes.
    if (!statements.empty() && statements.back().inputLine == line.number) {
      statements.back().byteCount += line.codeCount;
    } else {
      Statement statement;
      statement.inputLine = line.number;
      statement.firstByte = codeSeen_;
      statement.byteCount = line.codeCount;
      statements.push_back(statement);
    }
    codeSeen_ += line.codeCount;
  }

  void end() override {
    noteValuesUpTo(UINT32_MAX);
    addressStatements();
    readInput();
    collectSymbols();
    placeStatements();
    for (uint32_t line : switchLines_) result_.segmentSwitches.push_back(inputPlace(line, 0));
  }

  // After the run: the files, the inclusions, the macros and their calls.
  void finish(const macro::MacroNotes& notes) {
    syncInclusions();
    result_.filesRead = map_.openedFiles();
    const std::unordered_set<std::string_view> read(result_.filesRead.begin(),
                                                    result_.filesRead.end());
    for (Inclusion& inclusion : result_.inclusions)
      inclusion.found = read.count(result_.files[inclusion.file]) > 0;
    for (uint32_t d = 1; d <= map_.definitionCount(); ++d) {
      Macro macro;
      macro.name = map_.definitionName(d);
      macro.place = place(map_.definitionPlace(d), true);
      if (d < notes.bodies.size()) {
        macro.body = notes.bodies[d].text;
        macro.lineForm = notes.bodies[d].lineForm;
        macro.parameters = highestParameter(macro.body);
      }
      if (d < notes.callCounts.size()) macro.calls = notes.callCounts[d];
      result_.macros.push_back(std::move(macro));
    }
    for (const macro::MacroNotes::Call& call : notes.calls) {
      if (call.definition == 0 || call.definition > map_.definitionCount()) continue;
      MacroCall made;
      made.place = namePlace(call);
      made.macro = call.definition - 1;
      made.end = offsetPlace(call.place.inclusion, call.end);
      made.arguments = arguments(call);
      result_.macroCalls.push_back(std::move(made));
    }
    for (const macro::MacroNotes::Call& call : notes.builtins) {
      BuiltinCall made;
      made.place = namePlace(call);
      for (const macro::BuiltinEntry& entry : macro::kBuiltinTable)
        if (entry.code == call.builtin) made.name = entry.name;
      made.end = offsetPlace(call.place.inclusion, call.end);
      made.arguments = arguments(call);
      if (call.prefix != 0) made.prefix = static_cast<char>(call.prefix);
      result_.builtinCalls.push_back(std::move(made));
    }
    for (const auto& [inclusion, span] : notes.leftOut)
      if (span.to > span.from)
        result_.leftOut.push_back(
            LeftOut{offsetPlace(inclusion, span.from), offsetPlace(inclusion, span.to)});
  }

  Place place(const linemap::Place& at, bool withColumn) {
    uint32_t file = kNoFile;
    if (at.inclusion < map_.inclusionCount()) file = fileOf(at.inclusion);
    return placeIn(map_, file, at, withColumn);
  }

  // The assembler's input, once the run has read it.
  void keepInput(Analysis& result) {
    result.input = std::move(input_);
    result.inputLines = std::move(inputLines_);
  }

 private:
  Place offsetPlace(uint32_t inclusion, uint64_t offset) {
    return place(linemap::Place{inclusion, offset}, true);
  }

  Place namePlace(const macro::MacroNotes::Call& call) {
    Place at = place(call.place, true);
    if (at.column != 0) at.endColumn = at.column + call.nameLength;
    return at;
  }

  std::vector<Argument> arguments(const macro::MacroNotes::Call& call) {
    std::vector<Argument> made;
    for (const auto& [number, span] : call.arguments)
      made.push_back(Argument{number, offsetPlace(call.place.inclusion, span.from),
                              offsetPlace(call.place.inclusion, span.to)});
    return made;
  }

  uint32_t fileIndex(std::string_view name) {
    auto [it, added] =
        fileIndexes_.try_emplace(std::string(name), static_cast<uint32_t>(result_.files.size()));
    if (added) result_.files.emplace_back(name);
    return it->second;
  }

  // The file of an opening, looked up by its name once.
  uint32_t fileOf(uint32_t inclusion) {
    if (inclusion >= fileOfInclusion_.size()) fileOfInclusion_.resize(inclusion + 1, kNoFile);
    uint32_t& file = fileOfInclusion_[inclusion];
    if (file == kNoFile) file = fileIndex(map_.fileName(inclusion));
    return file;
  }

  void syncInclusions() {
    for (auto k = static_cast<uint32_t>(result_.inclusions.size()); k < map_.inclusionCount();
         ++k) {
      Inclusion inclusion;
      inclusion.file = fileOf(k);
      inclusion.from = place(map_.includedFrom(k), true);
      result_.inclusions.push_back(inclusion);
    }
  }

  // The place of a line and column of the input; the end of the name there when it is
  // copied text that holds it.
  Place inputPlace(uint32_t line, uint32_t column, const SymbolName* name = nullptr) {
    const linemap::Location where = map_.locate(line, column);
    Place at = place(where.origin.place, column != 0);
    at.produced = where.produced;
    if (name != nullptr && !at.produced && at.column != 0)
      at.endColumn = nameEnd(at, line, column, *name);
    return at;
  }

  // The column after the name that begins at a column of the input, if the text there is
  // that name as the table folds it; 0 otherwise (a column beyond the 255 the assembler
  // counts).
  uint32_t nameEnd(const Place& at, uint32_t line, uint32_t column, const SymbolName& name) {
    const uint64_t start = inputLines_.lineStart(line) + column - 1;
    uint64_t end = start;
    while (end < input_.size() && isNameChar(input_[end])) ++end;
    const std::string folded = trimmedName(name);
    if (end == start) return 0;
    for (size_t k = 0; k < folded.size(); ++k) {
      if (start + k >= end) return 0;
      const char c = input_[start + k];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != folded[k]) return 0;
    }
    return at.column + static_cast<uint32_t>(end - start);
  }

  void readInput() {
    if (inputFiles_ == nullptr) return;
    std::unique_ptr<host::File> file = inputFiles_->openRead(inputName_);
    if (!file) return;
    std::vector<uint8_t> block(65536);
    while (size_t n = file->read(block.data(), block.size())) {
      input_.append(reinterpret_cast<const char*>(block.data()), n);
      inputLines_.add(block.data(), n);
    }
  }

  // The value each symbol defined up to a line has there: for a set symbol, the value of
  // that line.
  void noteValuesUpTo(uint32_t line) {
    const std::vector<SourceEvent>& events = trace_->events();
    for (; nextEvent_ < events.size() && events[nextEvent_].line <= line; ++nextEvent_) {
      const SourceEvent& e = events[nextEvent_];
      if (e.kind != SourceEvent::Kind::Label && e.kind != SourceEvent::Kind::Equate) continue;
      const SymbolRecord& r = symbols_->record(e.value);
      values_.push_back(r.code == SymbolCode::Segment ? r.segmentOrigin : r.value);
    }
  }

  void collectSymbols() {
    SymbolTable& table = *symbols_;
    const std::vector<SourceEvent>& events = trace_->events();
    std::vector<bool> segment(table.size(), false);
    for (const SourceEvent& e : events)
      if (e.kind == SourceEvent::Kind::Equate && table.record(e.value).code == SymbolCode::Segment)
        segment[e.value] = true;
    constexpr uint32_t kNotListed = UINT32_MAX;
    std::vector<uint32_t> slot(table.size(), kNotListed);
    for (const SymbolRecord* r : table.inListingOrder(&SymbolRecord::ofProgram)) {
      if (r->code != SymbolCode::Symbol && !segment[r->index]) continue;
      slot[r->index] = static_cast<uint32_t>(result_.symbols.size());
      Symbol symbol;
      symbol.name = trimmedName(r->name);
      symbol.value = segment[r->index] ? r->segmentOrigin : r->value;
      symbol.defined = r->defined;
      result_.symbols.push_back(std::move(symbol));
    }
    size_t definitions = 0;
    for (const SourceEvent& e : events) {
      if (e.kind != SourceEvent::Kind::Label && e.kind != SourceEvent::Kind::Equate &&
          e.kind != SourceEvent::Kind::Use)
        continue;
      const bool use = e.kind == SourceEvent::Kind::Use;
      const uint16_t value = use ? 0 : values_[definitions++];
      if (slot[e.value] == kNotListed) continue;
      const SymbolRecord& r = table.record(e.value);
      Symbol& symbol = result_.symbols[slot[e.value]];
      const Place at = inputPlace(e.line, e.column, &r.name);
      if (use) {
        symbol.uses.push_back(at);
        symbol.definitionsBeforeUse.push_back(static_cast<uint32_t>(symbol.definitions.size()));
        continue;
      }
      if (symbol.definitions.empty()) {
        if (segment[e.value])
          symbol.kind = SymbolKind::Segment;
        else if (e.kind == SourceEvent::Kind::Label)
          symbol.kind = SymbolKind::Label;
        else
          symbol.kind = r.redefinable ? SymbolKind::Set : SymbolKind::Equate;
      }
      symbol.definitions.push_back(Definition{
          at, value, e.line, e.kind == SourceEvent::Kind::Label ? e.origin : uint16_t{0}});
    }
  }

  // The address of each statement's first byte, from the block of code that holds it.
  void addressStatements() {
    size_t block = 0;
    for (Statement& statement : result_.statements) {
      while (block + 1 < blocks_.size() && blocks_[block + 1].first <= statement.firstByte) ++block;
      if (block < blocks_.size())
        statement.address = static_cast<uint16_t>(blocks_[block].second + statement.firstByte -
                                                  blocks_[block].first);
    }
  }

  // Each statement stands where its instruction does, as the debugging file places it; a
  // data statement at its line. It takes the timing mark of its line's comment.
  void placeStatements() {
    const std::vector<SourceEvent>& events = trace_->events();
    size_t k = 0;
    for (Statement& statement : result_.statements) {
      while (k < events.size() && events[k].line < statement.inputLine) ++k;
      uint8_t column = 0;
      bool instruction = false;
      for (size_t j = k; j < events.size() && events[j].line == statement.inputLine; ++j) {
        const SourceEvent& e = events[j];
        if (e.kind == SourceEvent::Kind::Instruction && !instruction) {
          column = e.column;
          instruction = true;
        } else if (e.kind == SourceEvent::Kind::Comment) {
          const std::string& text = trace_->comments()[e.value].text;
          if (!timing::commentStates(text)) continue;
          statement.comment = static_cast<uint32_t>(result_.comments.size());
          result_.comments.push_back(text);
        }
      }
      statement.place = inputPlace(statement.inputLine, column);
    }
  }

  Analysis& result_;
  const linemap::LineMap& map_;
  std::unordered_map<std::string, uint32_t> fileIndexes_;
  std::vector<uint32_t> fileOfInclusion_;
  host::FileSystem* inputFiles_ = nullptr;
  std::string inputName_;
  std::string input_;
  linemap::LineIndex inputLines_;
  SymbolTable* symbols_ = nullptr;
  const SourceTrace* trace_ = nullptr;
  size_t nextEvent_ = 0;
  std::vector<uint16_t> values_;  // of each definition in the trace, in its order
  // Each block of code: where its bytes begin in the result, and the address of the first.
  std::vector<std::pair<uint32_t, uint16_t>> blocks_;
  uint32_t codeSeen_ = 0;  // the bytes of the lines ended so far
  bool switched_ = false;  // the segment changed on the line that ends next
  std::vector<uint32_t> switchLines_;
};

// The settings the options give, as a run in memory takes them: its diagnostics are those of
// the gnu form, its columns count bytes, and it makes none of the outputs of the options.
Settings runSettings(Settings settings) {
  settings.diagnostics = DiagnosticsForm::Gnu;
  settings.color = ColorMode::Never;
  settings.quiet = true;
  settings.columnUnit = ColumnUnit::Byte;
  settings.outputFile.clear();
  settings.depFile.clear();
  settings.depTargets.clear();
  settings.depPhony = false;
  settings.binImage = false;
  settings.binFile.clear();
  settings.fill.reset();
  settings.binRange.reset();
  settings.sld = settings.xref = false;
  settings.sldFile.clear();
  settings.xrefFile.clear();
  return settings;
}

void refuse(Analysis& result, std::string text) {
  result.diagnostics.push_back(Diagnostic{Place{}, report::Severity::Error, std::move(text), {}});
  result.status = 2;
}

// The command as the driver reads it, with the source named by the request: the options, then
// the switches. False, with the reasons in the result, when the command line would not run.
bool readCommand(const AnalysisRequest& request, host::FileSystem& fs, Analysis& result,
                 Settings& settings, settings::Options& options, settings::FileNames& names) {
  std::vector<std::string> arguments = request.arguments;
  Settings given;
  if (std::optional<OptionError> error = takeLongOptions(arguments, given)) {
    refuse(result, error->option + ": " + error->reason);
    return false;
  }
  settings = runSettings(given);
  options.assembleEnabled = settings::defaultAssembleEnabled();
  options.macroEnabled = settings::defaultMacroEnabled();
  // The source is named, as a whole argument names it; a name among the arguments is a second.
  const size_t fileStart = settings::fileNameStart(request.source);
  names.sourceSpecified = true;
  names.sourcePath = request.source.substr(0, fileStart);
  names.sourceName = request.source.substr(fileStart);
  std::string command;
  for (const std::string& argument : arguments) command += (command.empty() ? "" : " ") + argument;
  bool commandErrors = false;
  settings::scanCommand(command, settings::CommandMode::Command, options, names,
                        [&](settings::CommandError error, unsigned) {
                          refuse(result, std::string(settings::commandErrorText(error).substr(1)));
                          commandErrors = true;
                        });
  if (commandErrors) return false;
  settings::deriveSourceNames(options, names, false);
  if (!settings::locateSource(fs, options, names)) {
    refuse(result, "cannot find file: " + names.sourceName);
    return false;
  }
  options.listingOn = options.listingRequested;
  options.commandLinePhase = false;
  if (std::optional<OptionError> error =
          checkOptionsWithCommand(AcceptedCommand{settings, options, names, fs})) {
    refuse(result, error->option + ": " + error->reason);
    return false;
  }
  return true;
}

}  // namespace

std::string_view Analysis::fileName(const Place& place) const {
  return place.file < files.size() ? std::string_view(files[place.file]) : std::string_view();
}

Place Analysis::locate(uint32_t inputLine, uint32_t inputColumn) const {
  uint64_t copiedLength = 0;
  return locate(inputLine, inputColumn, copiedLength);
}

Place Analysis::locate(uint32_t inputLine, uint32_t inputColumn, uint64_t& copiedLength,
                       linemap::LineMap::LocateHint* hint) const {
  const linemap::Location where = lineMap.locate(inputLine, inputColumn, hint);
  copiedLength = where.copiedLength;
  const uint32_t inclusion = where.origin.place.inclusion;
  Place at = placeIn(lineMap, inclusion < inclusions.size() ? inclusions[inclusion].file : kNoFile,
                     where.origin.place, inputColumn != 0);
  at.produced = where.produced;
  return at;
}

std::string_view Analysis::inputLine(uint32_t line) const {
  if (line == 0 || line > inputLines.lineCount()) return {};
  const auto start = static_cast<size_t>(inputLines.lineStart(line));
  auto end = static_cast<size_t>(std::min<uint64_t>(inputLines.lineStart(line + 1), input.size()));
  std::string_view text = std::string_view(input).substr(start, end - start);
  // Character 26 ends the input.
  text = text.substr(0, text.find('\x1a'));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\f'))
    text.remove_suffix(1);
  return text;
}

std::vector<Place> Analysis::includedFrom(const Place& place) const {
  std::vector<Place> chain;
  for (uint32_t inclusion = place.inclusion;
       inclusion < inclusions.size() && chain.size() < inclusions.size();
       inclusion = chain.back().inclusion) {
    const Place& from = inclusions[inclusion].from;
    if (from.file == kNoFile || from.file == kCommandLine) break;
    chain.push_back(from);
  }
  return chain;
}

Analysis analyze(host::FileSystem& files, const AnalysisRequest& request) {
  Analysis result;
  RunFileSystem runFiles(files);
  MemoryConsole console(result.console);
  NoClock clock;
  host::Host host{console, runFiles, clock};
  Settings settings;
  settings::Options options;
  settings::FileNames names;
  if (!readCommand(request, runFiles, result, settings, options, names)) return result;
  result.machineLevel = options.MachineLevel;
  result.undocumented = settings.undocumented;

  linemap::LineMap map(&runFiles);
  report::Reporter reporter(console, settings, map);
  Collector collector(result, map);
  reporter.setSink(&collector);
  macro::MacroNotes notes;
  // The macro output that the assembler reads; in memory, and gone with the run.
  std::unique_ptr<host::File> intermediate;
  try {
    bool macroPhaseRan = false;
    bool exitRequested = false;
    if (options.macroEnabled) {
      macroPhaseRan = result.macroPhase = true;
      std::unique_ptr<host::OutputFile> kept;
      if (options.assembleEnabled) {
        intermediate = runFiles.createTemporary(names.assemblerInputName);
        names.assemblerInputName = intermediate->name();
      } else {
        kept = runFiles.createOutput(names.assemblerInputName);
      }
      const macro::MacroPhaseResult macro = macro::runMacroPreprocessor(
          host, names.sourceName, kept ? static_cast<host::File*>(kept.get()) : intermediate.get(),
          map, reporter, &notes);
      if (kept) kept->commit();
      exitRequested = macro.exitRequested;
      if (macro.messagesReported || exitRequested) result.status = 1;
    }
    if (options.assembleEnabled && !exitRequested) {
      if (!macroPhaseRan) {
        names.assemblerInputName = names.sourceName;
        map.setIdentity(names.sourceName);
      }
      map.setOutput(names.assemblerInputName);
      collector.readInputFrom(runFiles, names.assemblerInputName);
      OutputSink* const outputs[] = {&collector};
      const AssemblerPhaseResult assembly =
          runAssembler(host, options, names, std::string(), macroPhaseRan, reporter, outputs);
      result.errorCount = assembly.diagnostics;
      if (assembly.diagnostics > 0 || assembly.outputErrors) result.status = 1;
    }
  } catch (const host::FatalError& error) {
    result.fatal = error.what();
    result.status = 2;
  } catch (const std::bad_alloc&) {
    result.fatal = "out of memory";
    result.status = 2;
  }
  collector.finish(notes);
  collector.keepInput(result);
  map.detachFiles();
  result.lineMap = std::move(map);
  return result;
}

}  // namespace asm180::analysis
