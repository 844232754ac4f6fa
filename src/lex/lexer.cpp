#include "lex/lexer.h"

#include <bit>
#include <cstring>

#include "host/byte_scan.h"

namespace asm180 {

namespace {

using enum TokenCode;

constexpr uint8_t kTab = 9;
constexpr uint8_t kLF = 10;
constexpr uint8_t kFF = 12;
constexpr uint8_t kCR = 13;

// ASCII only: bytes from 128 up are no letters, whatever the host's locale says.
constexpr bool isLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool isBlank(uint8_t c) {
  return c == ' ' || c == kTab;
}
constexpr bool isNameChar(uint8_t c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == '.';
}
constexpr uint8_t upperCase(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// Value of c as a digit in any base up to 16, or 16 when it is none.
constexpr std::array<uint8_t, 256> kDigitValues = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto u = upperCase(static_cast<uint8_t>(c));
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(isDigit(u)             ? u - '0'
                                                         : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                                                : 16);
  }
  return table;
}();
uint8_t digitValue(uint8_t c) {
  return kDigitValues[c];
}

// The value of the n digits of a number and whether the character after them, H, O or Q, is
// its suffix. B and D are hexadecimal digits and so already among the digits; as the last
// digit they still name the base. The value stops at the first digit the base does not
// have; badBase is then the base, otherwise 0.
struct NumberValue {
  uint16_t value;
  bool suffix;
  uint8_t badBase;
};
[[gnu::always_inline]] inline NumberValue numberValue(const uint8_t* run, size_t n, uint8_t after,
                                                      bool leadingZero) {
  uint8_t base;
  bool suffix = true;
  switch (upperCase(after)) {
    case 'H': base = 16; break;
    case 'O':
    case 'Q': base = 8; break;
    default:
      suffix = false;
      switch (n > 0 ? upperCase(run[n - 1]) : '0') {
        case 'B':
          --n;
          base = 2;
          break;
        case 'D':
          --n;
          base = 10;
          break;
        default: base = leadingZero ? 8 : 10;
      }
  }
  uint16_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t d = kDigitValues[run[i]];
    if (d >= base) return {value, suffix, base};
    value = static_cast<uint16_t>(value * base + d);
  }
  return {value, suffix, 0};
}

// The upper-case form of every character that may continue a name, 0 for the others.
constexpr std::array<char, 256> kNameChars = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c)
    if (isNameChar(static_cast<uint8_t>(c)))
      table[static_cast<size_t>(c)] = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  return table;
}();

// The base of a literal that the letter starts when an apostrophe follows it (B', O', Q',
// D', H', X'), 0 for every other character.
constexpr std::array<uint8_t, 256> kPrefixBase = [] {
  std::array<uint8_t, 256> table{};
  for (char c : {'B', 'b'}) table[static_cast<uint8_t>(c)] = 2;
  for (char c : {'O', 'o', 'Q', 'q'}) table[static_cast<uint8_t>(c)] = 8;
  for (char c : {'D', 'd'}) table[static_cast<uint8_t>(c)] = 10;
  for (char c : {'H', 'h', 'X', 'x'}) table[static_cast<uint8_t>(c)] = 16;
  return table;
}();

// Puts c at place i (0 to 7) of a name held as a word in memory order.
constexpr uint64_t withNameChar(uint64_t name, size_t i, char c) {
  const size_t shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
  return (name & ~(uint64_t{0xFF} << shift)) | uint64_t{static_cast<uint8_t>(c)} << shift;
}

constexpr uint64_t kBlankName = 0x2020202020202020u;

// The first `length` bytes (1 to 8) of the name word in memory order.
constexpr uint64_t nameBytesMask(size_t length) {
  if (length >= 8) return ~uint64_t{0};
  return std::endian::native == std::endian::little ? (uint64_t{1} << (8 * length)) - 1
                                                    : ~(~uint64_t{0} >> (8 * length));
}

}  // namespace

void Lexer::skipBlanks() {
  while (isBlank(reader_.current)) advance();
}

// The blanks in the block are passed over without a call; false when a run of them reaches
// the block's end, where the caller goes on with skipBlanks out of line.
[[gnu::always_inline]] inline bool Lexer::skipBlanksInBlock() {
  while (isBlank(reader_.current)) {
    if (!reader_.takeInBlock()) return false;
    ++columnCounter_;
  }
  return true;
}

// A name whose characters all lie in the buffer is loaded as one word: the bytes after its
// end become blanks, and its lower-case letters, the only name characters from 60 hex up,
// lose bit 20 hex. Gives false, having read nothing, when the name may reach past the buffer.
bool Lexer::readNameWhole(uint64_t& name, size_t& consumed) {
  SourceReader& r = reader_;
  // The first character is the one before the current one, which is in the buffer unless
  // the buffer was refilled between them.
  if (r.position < 2) return false;
  const size_t start = r.position - 2;
  size_t k = r.position - 1;
  while (k < r.last && kNameChars[r.buffer[k]] != 0) ++k;
  if (k >= r.last || start + 8 > r.buffer.size()) return false;
  uint64_t w;
  std::memcpy(&w, &r.buffer[start], sizeof w);
  const uint64_t keep = nameBytesMask(k - start);
  w = (w & keep) | (kBlankName & ~keep);
  name = w ^ (((w + kBlankName) & 0x8080808080808080u) >> 2);
  consumed = k - (r.position - 1);
  return true;
}

// A name or a prefixed number (B'101) from the current character c, which the buffer holds at
// position - 1. Where the name and the character after it lie in the buffer too, as nearly
// always, the name is taken in one step; otherwise a character at a time.
void Lexer::scanName(uint8_t c) {
  SourceReader& r = reader_;
  const size_t start = r.position - 1;
  const size_t last = r.last;
  const uint8_t* const text = r.buffer.data();
  size_t k = start + 1;
  while (k < last && kNameChars[text[k]] != 0) ++k;
  if (k >= last || start + 8 > r.buffer.size() || (kPrefixBase[c] != 0 && text[start + 1] == '\''))
    return scanNameByChars(c);
  Token& t = token_;
  t.nameLength = static_cast<uint8_t>(t.name.size());
  uint64_t w;
  std::memcpy(&w, text + start, sizeof w);
  const uint64_t keep = nameBytesMask(k - start);
  w = (w & keep) | (kBlankName & ~keep);
  w ^= ((w + kBlankName) & 0x8080808080808080u) >> 2;
  std::memcpy(t.name.data(), &w, sizeof w);
  // Every character up to the one after the name has been read.
  columnCounter_ = static_cast<uint8_t>(columnCounter_ + (k - start));
  r.position = k + 1;
  r.current = text[k];
  if (r.current == ':') return readLabelColon();
  // A name met lately is set here; the cases that call out stay in their own functions, so
  // that this common path needs no stack frame.
  SymbolRecord* const s = symbols_.recentRecord(w);
  if (s == nullptr) return lookupCurrentName();
  setName(s);
}

void Lexer::scanNameByChars(uint8_t c) {
  SourceReader& r = reader_;
  advance();
  if (const uint8_t base = kPrefixBase[c]; base != 0 && r.current == '\'') {
    advance();
    readPrefixedDigits(base);
  } else {
    readName(c);
  }
}

void Lexer::readLabelColon() {
  advance();
  token_.code = TokLabel;
}

// The first character has been read already. The name is gathered in a word and stored
// whole: stored a byte at a time, it would stall the look-up that loads it as a word.
void Lexer::readName(uint8_t first) {
  Token& t = token_;
  SourceReader& r = reader_;
  t.nameLength = static_cast<uint8_t>(t.name.size());
  uint64_t name;
  size_t consumed;
  if (readNameWhole(name, consumed)) {
    if (consumed > 0) {
      columnCounter_ = static_cast<uint8_t>(columnCounter_ + consumed - 1);
      r.position += consumed - 1;
      advance();
    }
  } else {
    name = withNameChar(kBlankName, 0, static_cast<char>(upperCase(first)));
    // Characters after the eighth are read and dropped. The name is taken from the buffer
    // directly: the current character, then the bytes after it up to the end of the name.
    size_t count = 1;
    while (char c = kNameChars[r.current]) {
      if (count < t.name.size()) name = withNameChar(name, count++, c);
      size_t k = r.position;
      for (; k < r.last && (c = kNameChars[r.buffer[k]]) != 0; ++k)
        if (count < t.name.size()) name = withNameChar(name, count++, c);
      columnCounter_ = static_cast<uint8_t>(columnCounter_ + (k - r.position));
      r.position = k;
      advance();
    }
  }
  std::memcpy(t.name.data(), &name, sizeof name);
  if (r.current == ':') {
    advance();
    t.code = TokLabel;
    return;
  }
  lookupCurrentName();
}

// Digits after B', O', Q', D', H', X', "$" or 0x: no digit at all gives 0, and the warning
// `missing` at the literal.
void Lexer::readPrefixedDigits(uint8_t base, Message missing) {
  uint16_t value = 0;
  const uint8_t first = digitValue(reader_.current);
  for (uint8_t d = first; d < base; d = digitValue(reader_.current)) {
    value = static_cast<uint16_t>(value * base + d);
    advance();
  }
  token_.code = TokNumber;
  token_.value = value;
  if (first >= base) diagnostics_.add(missing, token_.column);
}

// The number has stopped at a digit its base does not have; the warning stands at the
// literal, which keeps the value of the digits before. The suffix is still to be read.
void Lexer::badDigit(uint8_t base, bool suffix) {
  if (suffix) advance();
  diagnostics_.add(base == 2   ? MsgBadBinaryChar
                   : base == 8 ? MsgBadOctalChar
                               : MsgBadDecimalChar,
                   token_.column);
}

void Lexer::readNumber() {
  SourceReader& r = reader_;
  // The digits and the character after them in the buffer, as nearly always: taken in one
  // step, with the same rules as readNumberByChars.
  {
    const size_t first = r.position - 1;
    const uint8_t* const text = r.buffer.data();
    const bool zero = text[first] == '0';
    size_t k = first + (zero ? 1 : 0);
    while (k < r.last && kDigitValues[text[k]] < 16) ++k;
    if (k < r.last && !(zero && k == first + 1 && upperCase(text[k]) == 'X')) {
      const uint8_t* const run = text + first + (zero ? 1 : 0);
      const NumberValue number =
          numberValue(run, static_cast<size_t>(text + k - run), text[k], zero);
      columnCounter_ = static_cast<uint8_t>(columnCounter_ + (k - first));
      r.position = k + 1;
      r.current = text[k];
      token_.code = TokNumber;
      token_.value = number.value;
      if (number.badBase != 0) [[unlikely]]
        return badDigit(number.badBase, number.suffix);
      if (number.suffix) advance();
      return;
    }
  }
  readNumberByChars();
}

void Lexer::readNumberByChars() {
  SourceReader& r = reader_;
  bool leadingZero = false;
  if (r.current == '0') {
    leadingZero = true;
    advance();
  }
  if (leadingZero && upperCase(r.current) == 'X') {
    advance();
    readPrefixedDigits(16);
    return;
  }
  // The digits are taken from the buffer where the whole run lies in it, as it nearly always
  // does; a run that reaches the end of the buffer is collected.
  const uint8_t* run = nullptr;
  size_t n = 0;
  if (digitValue(r.current) < 16) {
    size_t k = r.position;
    while (k < r.last && digitValue(r.buffer[k]) < 16) ++k;
    if (k < r.last) {
      run = &r.buffer[r.position - 1];
      n = k - r.position + 1;
      columnCounter_ = static_cast<uint8_t>(columnCounter_ + (k - r.position));
      r.position = k;
      advance();
    } else {
      std::string& digits = digits_;
      digits.clear();
      while (digitValue(r.current) < 16) {
        digits += static_cast<char>(r.current);
        advance();
      }
      run = reinterpret_cast<const uint8_t*>(digits.data());
      n = digits.size();
    }
  }
  const NumberValue number = numberValue(run, n, r.current, leadingZero);
  token_.code = TokNumber;
  token_.value = number.value;
  if (number.badBase != 0) return badDigit(number.badBase, number.suffix);
  if (number.suffix) advance();
}

// One character of a string or character constant, with backslash escapes.
uint8_t Lexer::readEscapedChar() {
  SourceReader& r = reader_;
  uint8_t c = r.current;
  if (c != '\\') {
    advance();
    return c;
  }
  advance();
  c = r.current;
  switch (upperCase(c)) {
    case '\\':
    case '\'':
    case '"': advance(); return c;
    case 'O': advance(); return 0;
    case 'T': advance(); return 9;
    case 'B': advance(); return 8;
    case 'R': advance(); return 13;
    case 'F': advance(); return 12;
    case 'N': advance(); return 10;
    case 'X': {
      advance();
      uint8_t result = 0;
      for (int k = 0; k < 2 && digitValue(r.current) < 16; ++k) {
        result = static_cast<uint8_t>(result * 16 + digitValue(r.current));
        advance();
      }
      return result;
    }
    default: break;
  }
  if (c >= '0' && c <= '7') {
    uint8_t result = 0;
    for (int k = 0; k < 3 && r.current >= '0' && r.current <= '7'; ++k) {
      result = static_cast<uint8_t>(result * 8 + (r.current - '0'));
      advance();
    }
    return result;
  }
  // The character after the backslash is read again as an ordinary character.
  diagnostics_.add(MsgUnimplementedEscape, columnCounter_);
  return 0;
}

void Lexer::readString() {
  Token& t = token_;
  SourceReader& r = reader_;
  t.text.clear();
  advance();
  // Line ends do not end a string; the length limit does, so the end of the input (26 for
  // ever) cannot make this loop run on. The line ends the string takes are counted by the
  // rule of the line end: each that the rule would start anew begins one more line of the
  // source.
  LineEnd form = LineEnd::None;  // the line end the string stands in, if any
  while (r.current != '"' && t.text.size() < 254) {
    const uint8_t cls = kLineEnds.charClass[r.current];
    if (cls != 0) {
      countLineEndInString(form, cls);
    } else {
      // The end of the input right after a line end: no line begins there.
      if (r.current == kEndOfInput && form != LineEnd::None) --linesInStrings_;
      form = LineEnd::None;
    }
    t.text += static_cast<char>(readEscapedChar());
  }
  // The length limit can fall right after a line end, before the end of the input; or inside
  // a line end, and the line end token that follows goes on with it.
  if (form != LineEnd::None && r.current == kEndOfInput) --linesInStrings_;
  if (form != LineEnd::None &&
      kLineEnds.next[static_cast<size_t>(form)][kLineEnds.charClass[r.current]] != LineEnd::None)
    openLineEnd_ = form;
  if (r.current == '"')
    advance();
  else
    diagnostics_.add(MsgStringTooLong, columnCounter_);
  t.code = TokString;
  t.value = static_cast<uint16_t>(t.text.size());
}

void Lexer::readCharConstant() {
  Token& t = token_;
  SourceReader& r = reader_;
  advance();
  const uint8_t opening = columnCounter_;
  t.code = TokNumber;
  if (isLineEndChar(r.current)) {
    // An apostrophe at the end of a line: taking the line end as the character would run the
    // constant into the next line and lose that line.
    t.value = 0;
    diagnostics_.add(MsgBadCharConstant, columnCounter_);
    return;
  }
  t.value = readEscapedChar();
  if (r.current == '\'') {
    advance();
    return;
  }
  for (uint8_t c = r.current; c != kLF && c != kFF && c != kCR && c != kEndOfInput && c != '\'';
       c = r.current)
    advance();
  if (r.current == '\'') {
    advance();
    // Several characters between two apostrophes: a string in the quotes of other assemblers.
    diagnostics_.hint(HintKind::DoubleQuotes, MsgBadCharConstant, opening);
  }
  diagnostics_.add(MsgBadCharConstant, columnCounter_);
}

// One line end, as the listing's copy of the source takes it, so that LF LF is two lines in
// both passes.
void Lexer::readLineEnd() {
  token_.code = TokEndOfLine;
  SourceReader& r = reader_;
  if (openLineEnd_ != LineEnd::None) return readLineEndAfterString();
  // Most line ends are one character, with the next line's first character after it in the
  // buffer: no line end goes on with a character that is none of CR, LF and FF.
  if (r.position < r.last && kLineEnds.charClass[r.buffer[r.position]] == 0) {
    r.current = r.buffer[r.position++];
    ++columnCounter_;
    return;
  }
  readLongLineEnd();
}

void Lexer::readLongLineEnd() {
  takeLineEnd(reader_, columnCounter_);
}

// The token is the line end as the lexer always takes it; its characters go on with the line
// end the string before stood in, and a line end the rule would start anew among them
// begins a line of the source. One such is the token's own: the others are lines the string
// ran onto.
void Lexer::readLineEndAfterString() {
  SourceReader& r = reader_;
  LineEnd form = openLineEnd_;
  openLineEnd_ = LineEnd::None;
  --linesInStrings_;
  LineEnd token = LineEnd::None;
  for (LineEnd longer;
       (longer = kLineEnds.next[static_cast<size_t>(token)][kLineEnds.charClass[r.current]]) !=
       LineEnd::None;) {
    token = longer;
    countLineEndInString(form, kLineEnds.charClass[r.current]);
    readChar();
  }
}

void Lexer::countLineEndInString(LineEnd& form, uint8_t cls) {
  const LineEnd longer = kLineEnds.next[static_cast<size_t>(form)][cls];
  if (form != LineEnd::None && longer != LineEnd::None) {
    form = longer;
    return;
  }
  ++linesInStrings_;
  form = kLineEnds.next[0][cls];
}

namespace {

bool inComment(uint8_t c) {
  return c >= 32 || c == kTab;
}

// The first control character but a tab from `from` on in the buffer; `last` when none.
size_t commentEnd(const SourceReader& r, size_t from) {
  return host::findFirst(r.buffer.data(), from, r.last,
                         [](auto c) { return (c < 32) & (c != kTab); });
}

}  // namespace

// The column is set anew, so the comment is passed over a block at a time: up to the first
// control character but a tab. One that ends in its block, as nearly all do, is passed over
// here without a call.
void Lexer::readComment() {
  token_.code = TokBlank;
  const uint8_t remembered = columnCounter_;
  columnCounter_ = remembered > 2 ? static_cast<uint8_t>(remembered - 2) : remembered;
  SourceReader& r = reader_;
  if (!inComment(r.current)) return;
  if (keepComments_) [[unlikely]]
    return readKeptComment();
  const size_t end = commentEnd(r, r.position);
  if (end == r.last) return readCommentAcrossBlocks();
  r.current = r.buffer[end];
  r.position = end + 1;
}

void Lexer::readKeptComment() {
  SourceReader& r = reader_;
  comment_.clear();
  commentColumn_ = token_.column;
  hasComment_ = true;
  while (inComment(r.current)) {
    comment_ += static_cast<char>(r.current);
    r.take();
  }
}

void Lexer::readCommentAcrossBlocks() {
  SourceReader& r = reader_;
  r.position = r.last;
  r.take();
  while (inComment(r.current)) {
    r.position = commentEnd(r, r.position);
    r.take();
  }
}

void Lexer::readBlanks() {
  token_.code = TokBlank;
  if (!skipBlanksInBlock()) skipBlanks();
}

void Lexer::readDollarNumber() {
  advance();
  readPrefixedDigits(16, MsgMissingDollarDigit);
}

void Lexer::single(TokenCode code) {
  token_.code = code;
  advance();
}

void Lexer::emptyNameOperator(TokenCode code) {
  token_.nameLength = 0;
  single(code);
}

// ">>" and "<<" are shifts; a lone ">" or "<" is a comparison character.
void Lexer::shiftOrCompare(TokenCode shift, TokenCode compare) {
  uint8_t first = reader_.current;
  advance();
  if (reader_.current == first) {
    emptyNameOperator(shift);
  } else {
    token_.code = compare;
  }
}

// The warning points at the bad character itself, which is still the current one (column
// columnCounter + 1), so that the caret stands under it and one in column 1 keeps its column.
void Lexer::badCharacter() {
  diagnostics_.add(MsgUnrecognizedChar, columnCounter_ + 1u);
  token_.code = TokBlank;
  advance();
  skipBlanks();
}

void Lexer::start() {
  reader_.rewind();
  endOfSource_ = false;
  linesInStrings_ = 0;
  openLineEnd_ = LineEnd::None;
  hasComment_ = false;
  // The first character read stands in column 1, like the first of every later line.
  columnCounter_ = 0xFF;
  readChar();
}

void Lexer::scanToken() {
  scan<false>();
}

// A blank token leaves nothing behind that the next token does not set again, so nextToken
// goes on to the next token at once, as a tail call that keeps it without a stack frame.
void Lexer::nextToken() {
  scan<true>();
}

void Lexer::blanksThenToken() {
  if (!skipBlanksInBlock()) return blanksAcrossBlocks();
  scan<true>();
}

void Lexer::blanksAcrossBlocks() {
  skipBlanks();
  scan<true>();
}

// These two go on in a loop: comments and bad characters may alternate without end, and a
// call for each would deepen the stack. Blanks never follow blanks, so blanksThenToken's
// call goes at most two deep.
void Lexer::commentThenToken() {
  readComment();
  scanPastBlankTokens();
}

void Lexer::badCharacterThenToken() {
  badCharacter();
  scanPastBlankTokens();
}

void Lexer::scanPastBlankTokens() {
  do {
    scan<false>();
  } while (token_.code == TokBlank);
}

template <bool kPastBlanks>
void Lexer::scan() {
  Token& t = token_;
  const uint8_t c = reader_.current;
  t.column = static_cast<uint8_t>(columnCounter_ + 1);
  t.symbol = nullptr;

  if (isDigit(c)) {
    readNumber();
    return;
  }
  if (kNameChars[c] != 0) {
    scanName(c);
    return;
  }
  switch (c) {
    case ' ':
    case kTab: return kPastBlanks ? blanksThenToken() : readBlanks();
    case '$': readDollarNumber(); return;
    case kCR:
    case kLF:
    case kFF: readLineEnd(); return;
    case '"': readString(); return;
    case '\'': readCharConstant(); return;
    case ';': return kPastBlanks ? commentThenToken() : readComment();
    case ',': return single(TokComma);
    case '[': return single(TokLBracket);
    case ']': return single(TokRBracket);
    case '(': return single(TokLParen);
    case ')': return single(TokRParen);
    case '+': return single(TokPlus);
    case '-': return single(TokMinus);
    case '/': return single(TokSlash);
    case '*': return single(TokStar);
    case '=': return single(TokEqual);
    case '#': return single(TokHash);
    case '@': return single(TokAt);
    case '&': return emptyNameOperator(TokAnd);
    case '|': return emptyNameOperator(TokOr);
    case '^': return emptyNameOperator(TokXor);
    case '~': return emptyNameOperator(TokNot);
    case '%': return emptyNameOperator(TokMod);
    case '>': return shiftOrCompare(TokShr, TokGreater);
    case '<': return shiftOrCompare(TokShl, TokLess);
    case kEndOfInput:
      // Not consumed: every later call delivers the end of the file again. The first one
      // counts as a line end would, so that a last line without one gives its diagnostics
      // the columns they get on a line that ends.
      if (!endOfSource_) columnCounter_ = t.column;
      endOfSource_ = true;
      t.code = TokEndOfFile;
      return;
    default: return kPastBlanks ? badCharacterThenToken() : badCharacter();
  }
}

void Lexer::skipToEndOfLine() {
  do {
    scanToken();
  } while (token_.code != TokEndOfLine && token_.code != TokEndOfFile);
}

void Lexer::lookupCurrentName() {
  Token& t = token_;
  setName(symbols_.lookup(t.name, true));
}

void Lexer::setName(SymbolRecord* r) {
  Token& t = token_;
  t.kind = r->kind;
  t.code = tokenCode(r->code);
  t.symbol = r;
}

}  // namespace asm180
