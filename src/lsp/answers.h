// The answers of the language server, each worked out from runs of the assembler: what the run
// found at a place of a file (a definition or use of a symbol, a macro call, an include, the
// statements of a line), in the positions of the protocol.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/analysis.h"
#include "lsp/text.h"
#include "lsp/workspace.h"

namespace asm180::lsp {

// What stands at a place of a file, by line, for the questions about a position.
struct Occurrence {
  enum class Kind : uint8_t { Definition, Use, Call, Define };
  Kind kind;
  // The symbol (Definition, Use), the macro call (Call) or the macro whose name a define writes
  // (Define).
  uint32_t target;
  uint32_t item;    // the definition or use of the symbol
  uint32_t column;  // from 1, in bytes
  uint32_t endColumn;
  bool produced;  // text a macro produced: it stands at the outermost call
};

struct Index {
  std::unordered_map<uint64_t, std::vector<Occurrence>> byLine;  // support::lineKey(file, line)
  std::unordered_map<uint64_t, std::vector<uint32_t>> statements;
  std::unordered_map<uint64_t, std::vector<uint32_t>> inclusions;  // by the include's line
  std::unordered_map<std::string, uint32_t> symbols;               // by name
  // Where each macro's define writes its name (the define itself when that is not known).
  std::vector<analysis::Place> macroNames;
};

// What the answers call a kind of symbol, and the protocol's number of that kind.
std::string_view kindText(analysis::SymbolKind kind);
int symbolKindNumber(analysis::SymbolKind kind);

// A refusal of a question, with the reason the editor shows.
struct Refusal {
  std::string message;
};

// The states of which CPU the answers show (the setting `timing`).
enum class TimingShown : uint8_t { Both, Z80, Hd64180 };

// What the editor's settings and capabilities ask of the answers, beyond their positions.
struct Presentation {
  TimingShown timing = TimingShown::Both;
  // The kinds of inlay hints (the setting `inlayHints`), each off until it is turned on: the
  // address and bytes of each statement, its states, the total of a routine at its label.
  bool addressHints = false;
  bool stateHints = false;
  bool routineHints = false;
  // The client shows a diagnostic's text as unnecessary (its tag): the definitions that nothing
  // uses are published so, in the open documents.
  bool unusedTags = false;
  bool operator==(const Presentation&) const = default;
};

// The presentation that the settings of section "asm180" give; `current` where they hold none.
// The capabilities' part (unusedTags) stays as it is.
Presentation presentationOf(const nlohmann::json& settings, const Presentation& current);

class Answers {
 public:
  Answers(Workspace& workspace, Encoding encoding, bool markdown, Presentation presentation = {})
      : workspace_(workspace),
        encoding_(encoding),
        markdown_(markdown),
        presentation_(presentation) {}

  // The diagnostics of a file from every run that read it, each once.
  nlohmann::json diagnostics(const std::string& path, const std::vector<const Run*>& runs);
  nlohmann::json hover(const Run& run, const std::string& path, Position position);
  nlohmann::json definition(const Run& run, const std::string& path, Position position);
  nlohmann::json references(const std::vector<const Run*>& runs, const Run& run,
                            const std::string& path, Position position, bool withDefinitions);
  nlohmann::json highlights(const Run& run, const std::string& path, Position position);
  // The name to rename and its range, or why it cannot be renamed.
  nlohmann::json prepareRename(const std::vector<const Run*>& runs, const Run& run,
                               const std::string& path, Position position, Refusal& refusal);
  // The edits of every file, or why not (refusal.message set, null returned).
  nlohmann::json rename(const std::vector<const Run*>& runs, const Run& run,
                        const std::string& path, Position position, const std::string& newName,
                        Refusal& refusal);
  nlohmann::json documentSymbols(const std::vector<const Run*>& runs, const std::string& path,
                                 bool hierarchical);
  nlohmann::json workspaceSymbols(const std::vector<const Run*>& runs, const std::string& query);
  nlohmann::json completion(const Run* run, const std::string& path, Position position);
  nlohmann::json signatureHelp(const Run& run, const std::string& path, Position position);
  nlohmann::json documentLinks(const Run& run, const std::string& path);
  // asm180/timing: the sums of the statements of a range of lines, and their bytes (none for a
  // file that no run reads).
  nlohmann::json timing(const Run* run, const std::string& path, const Range& range);
  // As JSON text, appended to `out`.
  void inlayHints(const Run& run, const std::string& path, const Range& range, std::string& out);
  // The references of each label, equate, set symbol and macro that a file defines, above it.
  nlohmann::json codeLenses(const std::vector<const Run*>& runs, const std::string& path);
  // The command asm180.unusedDefinitions: every definition of the runs that nothing uses.
  nlohmann::json unusedDefinitions(const std::vector<const Run*>& runs);

  // Quick fixes (quick_fixes.cpp) for the diagnostics of a file in a range: the edit of each
  // hint, a JR made a JP where its target is beyond its reach, and the include of a file of
  // the workspace that defines a symbol that is undefined. `given` are the diagnostics the
  // client sent, which each fix names again.
  nlohmann::json codeActions(const std::vector<const Run*>& runs, const std::string& path,
                             Range range, const nlohmann::json& given);
  // The call hierarchy (structure.cpp): labels, and the CALL, JP, JR, DJNZ and RST
  // instructions that go to them, found from their assembled targets.
  nlohmann::json prepareCallHierarchy(const Run& run, const std::string& path, Position position);
  nlohmann::json incomingCalls(const std::vector<const Run*>& runs, const Run& run,
                               const nlohmann::json& item);
  nlohmann::json outgoingCalls(const Run& run, const nlohmann::json& item);
  // The folds of a file (structure.cpp): macro definitions, ifdef and ifelse blocks, comment
  // blocks and segments; those of its text alone when no run reads it.
  nlohmann::json foldingRanges(const Run* run, const std::string& path);

 private:
  struct Found {
    const Occurrence* occurrence = nullptr;
    uint32_t inclusion = analysis::kNoFile;  // an include whose file name is at the position
    uint32_t file = analysis::kNoFile;
    uint32_t line = 0;
  };
  const Index& indexOf(const Run& run);
  Found find(const Run& run, const std::string& path, Position position);
  // The byte range of a place's name, a call's name for text a macro produced, or the line for
  // a place without a column.
  std::optional<Range> rangeOf(const Run& run, const analysis::Place& place);
  nlohmann::json location(const Run& run, const analysis::Place& place);
  std::string placeText(const Run& run, const analysis::Place& place) const;
  // Every place of the symbol that the occurrence names, in each run that has it.
  struct SymbolPlace {
    const Run* run;
    analysis::Place place;
    bool definition;
  };
  std::vector<SymbolPlace> symbolPlaces(const std::vector<const Run*>& runs, const Run& run,
                                        const Occurrence& occurrence);
  // The calls of a macro, and its define, in each run that has it.
  std::vector<SymbolPlace> callPlaces(const std::vector<const Run*>& runs, const Run& run,
                                      uint32_t macro);
  // The macro a call or a define names.
  uint32_t macroOf(const Run& run, const Occurrence& occurrence) const;
  // The range of the file name of an include, in its line of the text.
  std::optional<Range> includeNameRange(const Run& run, uint32_t inclusion);
  std::string writtenName(const Run& run, const analysis::Symbol& symbol);
  // A label as an item of the call hierarchy; null when it stands in no file. A place that
  // goes to a label: the label in its operand, else the instruction.
  nlohmann::json callItem(const Run& run, uint32_t symbol);
  std::optional<Range> siteRange(const Run& run, const analysis::Place& site, uint32_t label);
  // The same macro in two runs: the same name defined at the same place.
  static std::string macroIdentity(const Run& run, const analysis::Macro& macro);
  // What a hover shows of a statement after its bytes: its size and its states.
  std::string statementNote(const analysis::Analysis& a, const analysis::Statement& statement);
  // The same of the statements of a line together (those of its file's first opening that has
  // any), when there are several; "" otherwise.
  std::string statementsNote(const analysis::Analysis& a, const std::vector<uint32_t>& statements);
  // A definition of a file as the code lens and the unused ones take it.
  struct Defined {
    const Run* run;
    analysis::Place place;  // of its name
    std::string name;
    int kind;              // the protocol's kind of symbol
    std::string kindText;  // "label", "macro", ...
    // The places of its uses in every run, each once, as references lists them.
    std::vector<SymbolPlace> references;
    uint32_t inMacroText = 0;  // for a macro: its calls in the text of other macros
  };
  // The labels, equates, set symbols and macros that the runs define in a file (every file
  // for kNoFile path ""), each once.
  std::vector<Defined> definedIn(const std::vector<const Run*>& runs, const std::string& path);
  // The unused definitions of an open document as diagnostics with the unnecessary tag.
  void addUnused(const std::string& path, const std::vector<const Run*>& runs, nlohmann::json& out);

  Workspace& workspace_;
  Encoding encoding_;
  bool markdown_;
  Presentation presentation_;
};

}  // namespace asm180::lsp
