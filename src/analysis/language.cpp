#include "analysis/language.h"

#include "asm/diagnostics.h"
#include "codegen/operands.h"
#include "lex/keywords.h"
#include "macro/macro_table.h"

namespace asm180::analysis {

namespace {

using enum TokenCode;

WordKind kindOf(TokenCode code) {
  switch (keywordGroup(code)) {
    case KeywordGroup::Directive: return WordKind::Directive;
    case KeywordGroup::Operator: return WordKind::Operator;
    case KeywordGroup::Mnemonic: return WordKind::Instruction;
    default: break;
  }
  // C is the register where a condition could stand too.
  return isCondition(code) && !isReg8(code) ? WordKind::Condition : WordKind::Register;
}

// The name of a row: AND, OR and XOR as instructions carry marks of dots after the name.
std::string rowName(const KeywordEntry& e) {
  std::string name(e.name);
  if (kindOf(e.code) == WordKind::Instruction) name = name.substr(0, name.find_first_of(" ."));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

}  // namespace

std::vector<ReservedWord> reservedWords(int16_t machineLevel, bool undocumented) {
  std::vector<ReservedWord> words;
  auto add = [&](const KeywordEntry& e) {
    const WordKind kind = kindOf(e.code);
    if (kind == WordKind::Instruction && e.level > machineLevel) return;
    words.push_back(ReservedWord{rowName(e), kind});
  };
  for (const KeywordEntry& e : KeywordTable)
    if (!e.undocumented || undocumented) add(e);
  return words;
}

bool isReservedWord(std::string_view name, bool undocumented) {
  const std::string folded = foldedName(name);
  // "AND....." as written reaches the instruction's row itself.
  auto matches = [&](const KeywordEntry& e) {
    std::string raw(e.name);
    raw.erase(raw.find_last_not_of(' ') + 1);
    return rowName(e) == folded || raw == folded;
  };
  for (const KeywordEntry& e : KeywordTable)
    if ((!e.undocumented || undocumented) && matches(e)) return true;
  return false;
}

std::vector<std::string_view> builtinMacroNames() {
  std::vector<std::string_view> names;
  for (const macro::BuiltinEntry& builtin : macro::kBuiltinTable) names.push_back(builtin.name);
  return names;
}

bool isAssemblerName(std::string_view name) {
  auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
  };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

std::string foldedName(std::string_view name) {
  std::string folded(name.substr(0, 8));
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

bool isDisplacementRange(std::string_view text) {
  return text == storedText(MsgRangeSignedByte).substr(1);
}

}  // namespace asm180::analysis
