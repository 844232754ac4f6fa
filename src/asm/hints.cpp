#include "asm/hints.h"

#include <string>
#include <string_view>
#include <utility>

#include "asm/run.h"
#include "lex/keywords.h"
#include "linemap/line_map.h"

namespace asm180 {

namespace {

using enum TokenCode;

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string upperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A name as the symbol table holds it, without its padding.
std::string trimmedName(const SymbolName& name) {
  std::string s(name.data(), name.size());
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The first line of the statement as the assembler read it: the notes quote it as written.
std::string statementLine(const AssemblerRun& run) {
  return run.reporter->map().outputLine(run.lineCounter + 1);
}

// The name that begins at index i of the line; empty when none does.
std::string_view nameFrom(std::string_view line, size_t i) {
  size_t end = i;
  while (end < line.size() && isNameChar(line[end])) ++end;
  return line.substr(i < end ? i : line.size(), end - i);
}

// Where the name that ends before index `end` begins.
size_t nameStartBefore(std::string_view line, size_t end) {
  while (end > 0 && isNameChar(line[end - 1])) --end;
  return end;
}

// The statement from index i on, without the blanks around it and without its comment. Strings
// and character constants are passed over as the lexer reads them, so that a ";" in one stays.
std::string_view statementFrom(std::string_view line, size_t i) {
  while (i < line.size() && isBlank(line[i])) ++i;
  size_t end = i;
  while (end < line.size() && line[end] != ';') {
    const char c = line[end++];
    if (c == '"') {
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      ++end;
    } else if (c == '\'') {
      end += end < line.size() && line[end] == '\\' ? 2 : 1;
      while (end < line.size() && line[end] != '\'') ++end;
      ++end;
    }
  }
  if (end > line.size()) end = line.size();
  while (end > i && isBlank(line[end - 1])) --end;
  return line.substr(i, end - i);
}

// The edit that writes `word` in place of the operation `name` that ends at `column` (that of
// its last character); none when the line does not hold the name there.
report::Hint::Edit operationEdit(const std::string& line, uint8_t column, std::string_view name,
                                 std::string_view word) {
  if (column == 0 || column > line.size()) return {};
  const size_t start = nameStartBefore(line, column);
  const std::string_view written = std::string_view(line).substr(start, column - start);
  if (upperCase(written.substr(0, sizeof(SymbolName))) != name) return {};
  return {static_cast<uint32_t>(start + 1), column + 1u, std::string(word)};
}

// The directive (or a segment's name) that a name written without its dot stands for.
const SymbolRecord* directiveWithDot(Pass1& p, std::string_view name) {
  if (name.empty() || name[0] == '.' || name.size() + 1 > sizeof(SymbolName)) return nullptr;
  const SymbolRecord* directive = p.symbols.lookup(makeSymbolName("." + std::string(name)), false);
  // A segment's name reads as .CODE does.
  if (directive == nullptr || directive->kind != kReservedWord ||
      keywordGroup(tokenCode(directive->code)) != KeywordGroup::Directive)
    return nullptr;
  return directive;
}

bool isDirective(const SymbolRecord& r) {
  return r.kind == kReservedWord && r.name[0] == '.' &&
         keywordGroup(tokenCode(r.code)) == KeywordGroup::Directive;
}

bool isMnemonic(const SymbolRecord& r) {
  const TokenCode code = tokenCode(r.code);
  // AND, OR and XOR read as operators, and as operations are the mnemonics.
  return keywordGroup(code) == KeywordGroup::Mnemonic || code == TokAnd || code == TokOr ||
         code == TokXor;
}

// An equate names its labels with .CEQU and .CSET: .EQU and .SET name the symbol after them.
std::string labelledEquate(const SymbolRecord& directive) {
  switch (tokenCode(directive.code)) {
    case TokDirEqu:
    case TokDirCequ: return ".CEQU";
    case TokDirSet:
    case TokDirCset: return ".CSET";
    default: return trimmedName(directive.name);
  }
}

// Two names one insertion, deletion or change of a letter apart.
bool oneEditApart(std::string_view a, std::string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > 1) return false;
  size_t i = 0;
  while (i < b.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) return i < a.size() && a.substr(i + 1) == b.substr(i + 1);
  return a.substr(i + 1) == b.substr(i);
}

// The first mnemonic of the machine level one letter off the name, in the order of the
// keyword table; empty when there is none.
std::string nearMnemonic(const Pass1& p, std::string_view name) {
  for (const KeywordEntry& e : KeywordTable) {
    if (e.group != KeywordGroup::Mnemonic || e.level > p.switches.MachineLevel ||
        (e.undocumented && !p.undocumented))
      continue;
    // AND, OR and XOR end in their marks of dots.
    std::string_view mnemonic(e.name);
    mnemonic = mnemonic.substr(0, mnemonic.find_first_of(" ."));
    if (oneEditApart(name, mnemonic)) return std::string(mnemonic);
  }
  return {};
}

// SLL and SL1, which the Z80 runs but its manual leaves out: reserved only with --undocumented.
bool undocumentedMnemonic(const SymbolName& name) {
  for (const KeywordEntry& e : KeywordTable)
    if (e.undocumented && e.group == KeywordGroup::Mnemonic &&
        std::string_view(e.name, 8) == std::string_view(name.data(), name.size()))
      return true;
  return false;
}

// A name without a colon before an operation (BDOS EQU 5, MSG DB 1): it is taken for the
// operation. `column` is that of the name's last character.
report::Hint labelWithColon(const AssemblerRun& run, Pass1& p, uint8_t column) {
  const std::string line = statementLine(run);
  if (column == 0 || column > line.size()) return {};
  const size_t start = nameStartBefore(line, column);
  for (size_t k = 0; k < start; ++k)
    if (!isBlank(line[k])) return {};  // labels stand before it
  size_t i = column;
  while (i < line.size() && isBlank(line[i])) ++i;
  const std::string_view word = nameFrom(line, i);
  if (i == column || word.empty() || (i + word.size() < line.size() && line[i + word.size()] == ':'))
    return {};
  const std::string upper = upperCase(word.substr(0, sizeof(SymbolName)));
  const SymbolRecord* directive = directiveWithDot(p, upper);
  if (directive == nullptr) {
    const SymbolRecord* r = p.symbols.lookup(makeSymbolName(upper), false);
    if (r != nullptr && isDirective(*r))
      directive = r;
    else if (r == nullptr || !isMnemonic(*r))
      return {};
  }
  const std::string operation =
      directive != nullptr ? labelledEquate(*directive) : std::string(word);
  std::string text(line.substr(start, column - start));
  text += ": " + operation;
  const std::string_view operands = statementFrom(line, i + word.size());
  if (!operands.empty()) text += " " + std::string(operands);
  report::Hint hint = report::didYouMean(text);
  // The edit keeps the blanks as they are: the colon after the name, the operation after them.
  hint.edit = {column + 1u, static_cast<uint32_t>(i + word.size() + 1),
               ":" + line.substr(column, i - column) + operation};
  return hint;
}

// An undefined opcode: a directive without its dot, a label without its colon before the
// operation, or a mnemonic one letter off. `column` is that of the operation's last character.
report::Hint undefinedOpcodeHint(AssemblerRun& run, Pass1& p, uint8_t column) {
  const SymbolRecord* operation = p.statementOperation;
  if (operation == nullptr) return {};
  const std::string name = trimmedName(operation->name);
  const std::string line = statementLine(run);
  auto instead = [&](const std::string& word) {
    report::Hint hint = report::didYouMean(word);
    hint.edit = operationEdit(line, column, name, word);
    return hint;
  };
  if (const SymbolRecord* directive = directiveWithDot(p, name)) {
    // After labels an equate is .CEQU or .CSET.
    const size_t start = column <= line.size() ? nameStartBefore(line, column) : 0;
    for (size_t k = 0; k < start; ++k)
      if (!isBlank(line[k])) return instead(labelledEquate(*directive));
    return instead(trimmedName(directive->name));
  }
  if (!p.undocumented && undocumentedMnemonic(operation->name))
    return report::Hint{{"an instruction that the HD64180 does not have; for a Z80 assemble with ",
                         "--undocumented"}};
  if (report::Hint hint = labelWithColon(run, p, column); !hint.empty()) return hint;
  if (std::string mnemonic = nearMnemonic(p, name); !mnemonic.empty()) return instead(mnemonic);
  return {};
}

// SUB A,n and the like: the same operation without the "A,".
report::Hint impliedAccumulatorHint(const AssemblerRun& run, const LineHint& h) {
  const std::string line = statementLine(run);
  if (h.first == 0 || h.second <= h.first || h.second > line.size() ||
      upperCase(line.substr(h.first - 1u, 1)) != "A" || line[h.second - 1u] != ',')
    return {};
  size_t end = h.first - 1u;
  while (end > 0 && isBlank(line[end - 1])) --end;
  const size_t start = nameStartBefore(line, end);
  const std::string_view operand = statementFrom(line, h.second);
  if (start == end || operand.empty()) return {};
  report::Hint hint{{"write ", line.substr(start, end - start) + " " + std::string(operand)}};
  // The edit takes out the "A," and the blanks after it.
  hint.edit = {h.first, static_cast<uint32_t>(operand.data() - line.data() + 1), ""};
  return hint;
}

// (IX) and (IY): written with the offset 0.
report::Hint indexOffsetHint(const AssemblerRun& run, const LineHint& h) {
  const std::string line = statementLine(run);
  if (h.first == 0 || h.first > line.size()) return {};
  const std::string_view index = nameFrom(line, h.first - 1u);
  if (upperCase(index) != "IX" && upperCase(index) != "IY") return {};
  report::Hint hint{{"write ", "(" + std::string(index) + "+0)"}};
  hint.edit = {h.first, static_cast<uint32_t>(h.first + index.size()), std::string(index) + "+0"};
  return hint;
}

// A character constant of several characters, between the apostrophes at `opening` and
// `closing`: the same characters as a string.
report::Hint doubleQuotesHint(const AssemblerRun& run, uint8_t opening, uint8_t closing) {
  report::Hint hint{{"strings are written in double quotes"}};
  const std::string line = statementLine(run);
  if (opening == 0 || closing <= opening + 1u || closing > line.size() ||
      line[opening - 1u] != '\'' || line[closing - 1u] != '\'')
    return hint;
  const std::string_view inside = std::string_view(line).substr(opening, closing - opening - 1u);
  // An apostrophe right after it ('it''s') or a backslash before the last ('a\'b'): the
  // characters meant are not those between the two.
  if (inside.back() == '\\' || (closing < line.size() && line[closing] == '\'')) return hint;
  std::string text = "\"";
  for (size_t k = 0; k < inside.size(); ++k) {
    if (inside[k] == '\\' && k + 1 < inside.size()) {
      text += inside.substr(k++, 2);
      continue;
    }
    if (inside[k] == '"') text += '\\';
    text += inside[k];
  }
  text += '"';
  hint.edit = {opening, closing + 1u, text};
  return hint;
}

// A name defined a second time that was spelled apart from the first only after the eighth
// character: for the assembler both are one name.
report::Hint significantLengthHint(const AssemblerRun& run, Pass1& p, const LineHint& h) {
  if (p.firstDefinitions == nullptr || h.first == 0) return {};
  const std::string line = statementLine(run);
  if (h.first > line.size()) return {};
  const std::string spelled(nameFrom(line, h.first - 1u));
  const SymbolRecord* symbol = p.symbols.lookup(makeSymbolName(spelled), false);
  const FirstDefinitions::Place* first =
      symbol != nullptr ? p.firstDefinitions->find(*symbol) : nullptr;
  if (first == nullptr || first->column == 0) return {};
  const std::string firstLine = run.reporter->map().outputLine(first->line);
  if (first->column > firstLine.size()) return {};
  const std::string firstSpelled(nameFrom(firstLine, first->column - 1u));
  if (upperCase(spelled) == upperCase(firstSpelled) ||
      makeSymbolName(spelled) != makeSymbolName(firstSpelled))
    return {};
  const std::string& longer = spelled.size() > sizeof(SymbolName) ? spelled : firstSpelled;
  return report::Hint{{"names are significant to 8 characters; ", longer, " is ",
                       trimmedName(makeSymbolName(longer))}};
}

// `column`: that of the diagnostic the trap belongs to.
report::Hint notedHint(AssemblerRun& run, Pass1& p, const LineHint& h, uint8_t column) {
  switch (h.kind) {
    case HintKind::DoubleQuotes: return doubleQuotesHint(run, h.first, column);
    case HintKind::IndexOffset: return indexOffsetHint(run, h);
    case HintKind::ImpliedAccumulator: return impliedAccumulatorHint(run, h);
    case HintKind::SignificantLength: return significantLengthHint(run, p, h);
  }
  return {};
}

// The entry a noted trap belongs to: the first with its message from where it was noted on.
bool belongsTo(const LineDiagnostics& d, const LineHint& h, size_t entry) {
  for (size_t k = static_cast<size_t>(h.from); k < static_cast<size_t>(d.count); ++k)
    if (d.entries[k].first == h.message) return k == entry;
  return false;
}

}  // namespace

report::Hint lineHint(AssemblerRun& run, Pass1& p, size_t entry) {
  const LineDiagnostics& d = p.diagnostics;
  const auto [message, column] = d.entries[entry];
  // Only pass 1 finds an undefined opcode, and it knows the operation.
  if (message == MsgUndefinedOpcode) return undefinedOpcodeHint(run, p, column);
  // "$" alone is where many sources mean the location counter, which is "*" here.
  if (message == MsgMissingDollarDigit) {
    report::Hint hint{{"the location counter is ", "*"}};
    const std::string line = statementLine(run);
    if (column != 0 && column <= line.size() && line[column - 1u] == '$')
      hint.edit = {column, column + 1u, "*"};
    return hint;
  }
  for (size_t k = 0; k < d.hintCount; ++k)
    if (belongsTo(d, d.hints[k], entry)) return notedHint(run, p, d.hints[k], column);
  return {};
}

}  // namespace asm180
