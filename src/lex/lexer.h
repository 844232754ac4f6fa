// The lexer of pass 1: reads the source through its own block reader and turns it into
// tokens on demand; the statement handlers look at its one current token.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lex/line_diagnostics.h"
#include "lex/source_reader.h"
#include "lex/symbol_table.h"
#include "lex/token.h"

namespace asm180 {

class Lexer {
 public:
  // Names are looked up (and entered) in the symbol table; warnings go to the line's list.
  Lexer(SymbolTable& symbols, LineDiagnostics& diagnostics)
      : symbols_(symbols), diagnostics_(diagnostics) {}
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // The input: attach its file here before start().
  SourceReader& reader() { return reader_; }
  // Rewinds the input and reads its first character, which stands in column 1 like the
  // first character of every later line.
  void start();

  // readChar: the next character becomes current, and the column counts it.
  [[gnu::always_inline]] void readChar() {
    ++columnCounter_;
    reader_.take();
  }
  uint8_t currentChar() const { return reader_.current; }

  // Exactly one token, which may be a blank.
  void scanToken();
  // scanToken at least once, and again while the token is a blank.
  void nextToken();
  // scanToken at least once, and again until the line end or the end of the file.
  void skipToEndOfLine();
  // Looks the current token's name up with insertion and sets its kind, code and symbol
  // (also used when the statement dispatcher rewrites an operator word as a mnemonic).
  [[gnu::noinline]] void lookupCurrentName();

  Token& token() { return token_; }
  const Token& token() const { return token_; }
  TokenCode code() const { return token_.code; }

  // Characters read so far on the current line: the current character stands in column
  // columnCounter + 1. The pass-1 line end and .COMMAND set it.
  uint8_t columnCounter() const { return columnCounter_; }
  void setColumnCounter(uint8_t column) { columnCounter_ = column; }

  // The end-of-file token has been produced.
  bool endOfSource() const { return endOfSource_; }

  // The source lines that strings have run onto so far, counted by the line ends as the
  // listing's copy of the source will find them: the lines of a statement beyond its first.
  // It grows only where a string takes a line end.
  uint32_t linesInStrings() const { return linesInStrings_; }

  LineDiagnostics& diagnostics() { return diagnostics_; }

  // Comments are passed over unless they are to be kept (the debugging file reads them): then
  // the last one read waits here, from its ";" up to its line end, with the column of the ";",
  // until it is taken. A line holds one comment at most, so a statement takes its own.
  void keepComments() { keepComments_ = true; }
  bool hasComment() const { return hasComment_; }
  uint8_t commentColumn() const { return commentColumn_; }
  std::string takeComment() {
    hasComment_ = false;
    return std::move(comment_);
  }

 private:
  [[gnu::always_inline]] void advance() { readChar(); }
  // Blanks across a block's end too; only the rare paths call it, so it stays out of line.
  [[gnu::noinline]] void skipBlanks();
  bool skipBlanksInBlock();
  void scanName(uint8_t c);
  [[gnu::noinline]] void scanNameByChars(uint8_t c);
  [[gnu::noinline]] void readLabelColon();
  // The token's kind, code and symbol from the name's record.
  void setName(SymbolRecord* r);
  void readName(uint8_t first);
  bool readNameWhole(uint64_t& name, size_t& consumed);
  [[gnu::noinline]] void readPrefixedDigits(uint8_t base);
  [[gnu::noinline]] void readNumber();
  [[gnu::noinline]] void readNumberByChars();
  uint8_t readEscapedChar();
  [[gnu::noinline]] void readString();
  [[gnu::noinline]] void readCharConstant();
  [[gnu::noinline]] void readLineEnd();
  [[gnu::noinline]] void readLineEndAfterString();
  // A line end that may run on, or whose next line begins in the next block.
  [[gnu::noinline]] void readLongLineEnd();
  // A line-end character of class cls inside a string or right after it: it goes on with the
  // line end `form`, or begins a new one, which is one more line of the source.
  void countLineEndInString(LineEnd& form, uint8_t cls);
  [[gnu::noinline]] void readComment();
  [[gnu::noinline]] void readCommentAcrossBlocks();
  [[gnu::noinline]] void readKeptComment();
  // Out of line, like every case of scanToken that may refill the buffer, so that the
  // common cases need no stack frame.
  [[gnu::noinline]] void readBlanks();
  [[gnu::noinline]] void readDollarNumber();
  // One token; past blanks, a blank token is passed over for the token after it.
  template <bool kPastBlanks>
  void scan();
  [[gnu::noinline]] void blanksThenToken();
  [[gnu::noinline]] void blanksAcrossBlocks();
  [[gnu::noinline]] void commentThenToken();
  [[gnu::noinline]] void badCharacterThenToken();
  void scanPastBlankTokens();
  void single(TokenCode code);
  void emptyNameOperator(TokenCode code);
  [[gnu::noinline]] void shiftOrCompare(TokenCode shift, TokenCode compare);
  [[gnu::noinline]] void badCharacter();

  SymbolTable& symbols_;
  LineDiagnostics& diagnostics_;
  SourceReader reader_;
  Token token_;
  uint8_t columnCounter_ = 0;
  bool endOfSource_ = false;
  uint32_t linesInStrings_ = 0;
  LineEnd openLineEnd_ = LineEnd::None;  // the line end a string ended in, if it goes on
  std::string digits_;  // digit string of a number that crosses a block, kept to avoid reallocation
  bool keepComments_ = false;
  bool hasComment_ = false;
  uint8_t commentColumn_ = 0;
  std::string comment_;
};

}  // namespace asm180
