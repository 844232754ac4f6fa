#include "analysis/input_tokens.h"

#include <string>
#include <unordered_map>

#include "analysis/memory_files.h"
#include "lex/keywords.h"
#include "lex/lexer.h"
#include "lex/symbol_table.h"

namespace asm180::analysis {

namespace {

using enum TokenCode;

std::string nameOf(const Token& token) {
  std::string name(token.name.data(), token.name.size());
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

TokenKind kindOf(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Label: return TokenKind::Label;
    case SymbolKind::Equate: return TokenKind::Equate;
    case SymbolKind::Set: return TokenKind::Set;
    default: return TokenKind::Segment;
  }
}

}  // namespace

std::vector<InputToken> inputTokens(const Analysis& analysis) {
  std::vector<InputToken> tokens;
  if (analysis.input.empty()) return tokens;
  std::unordered_map<std::string, SymbolKind> symbols;
  for (const Symbol& s : analysis.symbols)
    if (!s.definitions.empty()) symbols.emplace(s.name, s.kind);

  OverlayFileSystem files;
  files.setText("input", analysis.input);
  SymbolTable table;
  table.clear();
  loadKeywords(table, analysis.undocumented);
  LineDiagnostics diagnostics;
  Lexer lexer(table, diagnostics);
  lexer.reader().file = files.openRead("input");
  if (!lexer.reader().file) return tokens;
  lexer.keepComments();
  lexer.start();

  uint32_t lineEnds = 0;
  // As pass 1 reads a statement: its labels, then the operation, then the operands. A line
  // whose columns the lexer no longer counts (a string ran over a line end on it) is passed
  // over, and so is the text of .COMMAND, which is read as switches and not as tokens.
  bool operationSeen = false;
  bool passOver = false;
  uint16_t lastEnd = 0;
  for (;;) {
    const uint32_t line = 1 + lineEnds + lexer.linesInStrings();
    lexer.scanToken();
    const Token& t = lexer.token();
    if (t.code == TokEndOfFile) break;
    if (t.code == TokEndOfLine) {
      ++lineEnds;
      lexer.setColumnCounter(0);
      diagnostics.clear();
      operationSeen = passOver = false;
      lastEnd = 0;
      continue;
    }
    if (1 + lineEnds + lexer.linesInStrings() != line) passOver = true;
    uint16_t column = t.column;
    uint16_t end = static_cast<uint16_t>(lexer.columnCounter() + 1);
    std::optional<TokenKind> kind;
    if (t.code == TokBlank) {
      if (!lexer.hasComment()) continue;
      column = lexer.commentColumn();
      end = static_cast<uint16_t>(column + lexer.takeComment().size());
      kind = TokenKind::Comment;
    } else if (t.code == TokNumber || t.code == TokString) {
      const std::string_view text = analysis.inputLine(line);
      const bool quoted = column >= 1 && column <= text.size() && text[column - 1] == '\'';
      kind = t.code == TokString || quoted ? TokenKind::String : TokenKind::Number;
    } else if (t.code == TokLabel || t.code == TokIdentifier || t.code == TokSymbol ||
               t.code == TokDirCode) {
      // A label's colon is none of its name.
      if (t.code == TokLabel) --end;
      if (auto it = symbols.find(nameOf(t)); it != symbols.end())
        kind = kindOf(it->second);
      else if (t.code == TokDirCode)
        kind = TokenKind::Directive;  // .CODE itself
    } else {
      switch (keywordGroup(t.code)) {
        case KeywordGroup::Mnemonic: kind = TokenKind::Instruction; break;
        case KeywordGroup::Register: kind = TokenKind::Register; break;
        case KeywordGroup::Directive: kind = TokenKind::Directive; break;
        case KeywordGroup::Operator:
          // Written as a word, AND, OR and XOR in the operation are the instructions.
          if (t.nameLength == 0) break;
          kind = !operationSeen && (t.code == TokAnd || t.code == TokOr || t.code == TokXor)
                     ? TokenKind::Instruction
                     : TokenKind::Operator;
          break;
        default: break;
      }
    }
    if (t.code != TokLabel) operationSeen = true;
    // Past column 255 the lexer's count starts again from 0.
    if (column < lastEnd || end <= column) passOver = true;
    if (!passOver && kind) tokens.push_back(InputToken{line, column, end, *kind});
    if (t.code == TokDirCommand) passOver = true;
    lastEnd = end > lastEnd ? end : lastEnd;
  }
  return tokens;
}

}  // namespace asm180::analysis
