#include "lex/lexer.h"

#include <bit>
#include <cstring>

#include "asm/assembler_state.h"
#include "asm/diagnostics.h"
#include "lex/token_codes.h"

namespace asm180 {

namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kLF = 10;
constexpr uint8_t kFF = 12;
constexpr uint8_t kCR = 13;
constexpr uint8_t kEndOfInput = 26;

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
uint8_t digitValue(uint8_t c) {
  if (isDigit(c)) return static_cast<uint8_t>(c - '0');
  c = upperCase(c);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 16;
}

uint8_t current(const AssemblerState& st) {
  return st.reader.current;
}

// Reads the next block; at the end of the input the buffer holds character 26 alone.
[[gnu::noinline]] void refill(SourceReader& r) {
  size_t got = 0;
  if (!r.endOfFile && r.file) got = r.file->read(r.buffer.data(), r.buffer.size());
  if (got < r.buffer.size()) r.endOfFile = true;
  if (got == 0) {
    r.buffer[0] = kEndOfInput;
    got = 1;
  }
  r.last = got;
  r.position = 0;
}

// Makes the next character current; the refill stays out of line.
[[gnu::always_inline]] inline void takeChar(SourceReader& r) {
  if (r.position >= r.last) refill(r);
  r.current = r.buffer[r.position++];
}

// readChar for the lexer's own loops. Only pass 1 reads tokens, so the column always counts.
[[gnu::always_inline]] inline void advance(AssemblerState& st) {
  takeChar(st.reader);
  ++st.columnCounter;
}

void skipBlanks(AssemblerState& st) {
  while (isBlank(current(st))) advance(st);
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

// A name whose characters all lie in the buffer is loaded as one word: the bytes after its
// end become blanks, and its lower-case letters, the only name characters from 60 hex up,
// lose bit 20 hex. Gives false, having read nothing, when the name may reach past the buffer.
bool readNameWhole(SourceReader& r, uint64_t& name, size_t& consumed) {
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

// The first character has been read already. The name is gathered in a word and stored
// whole: stored a byte at a time, it would stall the look-up that loads it as a word.
void readName(AssemblerState& st, uint8_t first) {
  Token& t = st.token;
  SourceReader& r = st.reader;
  t.nameLength = static_cast<uint8_t>(t.name.size());
  uint64_t name;
  size_t consumed;
  if (readNameWhole(r, name, consumed)) {
    if (consumed > 0) {
      st.columnCounter = static_cast<uint8_t>(st.columnCounter + consumed - 1);
      r.position += consumed - 1;
      advance(st);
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
      st.columnCounter = static_cast<uint8_t>(st.columnCounter + (k - r.position));
      r.position = k;
      advance(st);
    }
  }
  std::memcpy(t.name.data(), &name, sizeof name);
  if (current(st) == ':') {
    advance(st);
    t.code = TokLabel;
    return;
  }
  lookupCurrentName(st);
}

// Digits after B', O', Q', D', H', X', "$" or 0x: no digit at all gives 0.
[[gnu::noinline]] void readPrefixedDigits(AssemblerState& st, uint8_t base) {
  uint16_t value = 0;
  for (uint8_t d = digitValue(current(st)); d < base; d = digitValue(current(st))) {
    value = static_cast<uint16_t>(value * base + d);
    advance(st);
  }
  st.token.code = TokNumber;
  st.token.value = value;
}

[[gnu::noinline]] void readNumber(AssemblerState& st) {
  bool leadingZero = false;
  if (current(st) == '0') {
    leadingZero = true;
    advance(st);
  }
  if (leadingZero && upperCase(current(st)) == 'X') {
    advance(st);
    readPrefixedDigits(st, 16);
    return;
  }
  // The digits are taken from the buffer where the whole run lies in it, as it nearly always
  // does; a run that reaches the end of the buffer is collected.
  SourceReader& r = st.reader;
  const uint8_t* run = nullptr;
  size_t n = 0;
  if (digitValue(r.current) < 16) {
    size_t k = r.position;
    while (k < r.last && digitValue(r.buffer[k]) < 16) ++k;
    if (k < r.last) {
      run = &r.buffer[r.position - 1];
      n = k - r.position + 1;
      st.columnCounter = static_cast<uint8_t>(st.columnCounter + (k - r.position));
      r.position = k;
      advance(st);
    } else {
      std::string& digits = r.digits;
      digits.clear();
      while (digitValue(current(st)) < 16) {
        digits += static_cast<char>(current(st));
        advance(st);
      }
      run = reinterpret_cast<const uint8_t*>(digits.data());
      n = digits.size();
    }
  }
  // B and D are hexadecimal digits and so already collected; as the last digit they
  // still name the base.
  uint8_t base;
  bool suffix = false;
  switch (upperCase(current(st))) {
    case 'H':
      base = 16;
      suffix = true;
      break;
    case 'O':
    case 'Q':
      base = 8;
      suffix = true;
      break;
    default:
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
    uint8_t d = digitValue(run[i]);
    if (d >= base) break;
    value = static_cast<uint16_t>(value * base + d);
  }
  if (suffix) advance(st);
  st.token.code = TokNumber;
  st.token.value = value;
}

// One character of a string or character constant, with backslash escapes.
uint8_t readEscapedChar(AssemblerState& st) {
  uint8_t c = current(st);
  if (c != '\\') {
    advance(st);
    return c;
  }
  advance(st);
  c = current(st);
  switch (upperCase(c)) {
    case '\\':
    case '\'':
    case '"': advance(st); return c;
    case 'O': advance(st); return 0;
    case 'T': advance(st); return 9;
    case 'B': advance(st); return 8;
    case 'R': advance(st); return 13;
    case 'F': advance(st); return 12;
    case 'N': advance(st); return 10;
    case 'X': {
      advance(st);
      uint8_t result = 0;
      for (int k = 0; k < 2 && digitValue(current(st)) < 16; ++k) {
        result = static_cast<uint8_t>(result * 16 + digitValue(current(st)));
        advance(st);
      }
      return result;
    }
    default: break;
  }
  if (c >= '0' && c <= '7') {
    uint8_t result = 0;
    for (int k = 0; k < 3 && current(st) >= '0' && current(st) <= '7'; ++k) {
      result = static_cast<uint8_t>(result * 8 + (current(st) - '0'));
      advance(st);
    }
    return result;
  }
  // The character after the backslash is read again as an ordinary character.
  addDiagnostic(st, MsgUnimplementedEscape, st.columnCounter);
  return 0;
}

[[gnu::noinline]] void readString(AssemblerState& st) {
  Token& t = st.token;
  t.text.clear();
  advance(st);
  // Line ends do not end a string; the length limit does, so the end of the input (26 for
  // ever) cannot make this loop run on.
  while (current(st) != '"' && t.text.size() < 254)
    t.text += static_cast<char>(readEscapedChar(st));
  if (current(st) == '"')
    advance(st);
  else
    addDiagnostic(st, MsgStringTooLong, st.columnCounter);
  t.code = TokString;
  t.value = static_cast<uint16_t>(t.text.size());
}

[[gnu::noinline]] void readCharConstant(AssemblerState& st) {
  Token& t = st.token;
  advance(st);
  t.code = TokNumber;
  uint8_t c = current(st);
  if (c == kCR || c == kLF || c == kFF) {
    // An apostrophe at the end of a line: taking the line end as the character would run the
    // constant into the next line and lose that line.
    t.value = 0;
    addDiagnostic(st, MsgBadCharConstant, st.columnCounter);
    return;
  }
  t.value = readEscapedChar(st);
  if (current(st) == '\'') {
    advance(st);
    return;
  }
  for (uint8_t c = current(st); c != kLF && c != kFF && c != kCR && c != kEndOfInput && c != '\'';
       c = current(st))
    advance(st);
  if (current(st) == '\'') advance(st);
  addDiagnostic(st, MsgBadCharConstant, st.columnCounter);
}

// Takes one line end: CR, then LF and FF in either order; LF, then FF; FF, then LF. The
// listing's copy of the source takes exactly the same characters, so LF LF is two lines
// in both passes.
[[gnu::noinline]] void readLineEnd(AssemblerState& st) {
  uint8_t first = current(st);
  advance(st);
  if (first == kCR) {
    if (current(st) == kLF) {
      advance(st);
      if (current(st) == kFF) advance(st);
    } else if (current(st) == kFF) {
      advance(st);
      if (current(st) == kLF) advance(st);
    }
  } else if (first == kLF) {
    if (current(st) == kFF) advance(st);
  } else if (current(st) == kLF) {
    advance(st);
  }
  st.token.code = TokEndOfLine;
}

bool inComment(uint8_t c) {
  return c >= 32 || c == kTab;
}

[[gnu::noinline]] void readComment(AssemblerState& st) {
  uint8_t remembered = st.columnCounter;
  // The column is set anew at the end, so the comment is passed over a block at a time.
  SourceReader& r = st.reader;
  while (inComment(r.current)) {
    size_t k = r.position;
    // Eight bytes at a time while none of them is a control character.
    for (uint64_t w; k + 8 <= r.last; k += 8) {
      std::memcpy(&w, &r.buffer[k], 8);
      if (((w - 0x2020202020202020u) & ~w & 0x8080808080808080u) != 0) break;
    }
    while (k < r.last && inComment(r.buffer[k])) ++k;
    r.position = k;
    advance(st);
  }
  st.token.code = TokBlank;
  st.columnCounter = remembered > 2 ? static_cast<uint8_t>(remembered - 2) : remembered;
}

void single(AssemblerState& st, uint8_t code) {
  st.token.code = code;
  advance(st);
}

void emptyNameOperator(AssemblerState& st, uint8_t code) {
  st.token.nameLength = 0;
  single(st, code);
}

// ">>" and "<<" are shifts; a lone ">" or "<" is a comparison character.
[[gnu::noinline]] void shiftOrCompare(AssemblerState& st, uint8_t shift, uint8_t compare) {
  uint8_t first = current(st);
  advance(st);
  if (current(st) == first) {
    emptyNameOperator(st, shift);
  } else {
    st.token.code = compare;
  }
}

// The warning points at the bad character itself, which is still the current one (column
// columnCounter + 1), so that the caret stands under it and one in column 1 keeps its column.
[[gnu::noinline]] void badCharacter(AssemblerState& st) {
  addDiagnostic(st, MsgUnrecognizedChar, st.columnCounter + 1u);
  st.token.code = TokBlank;
  advance(st);
  skipBlanks(st);
}

}  // namespace

void resetSourceReader(AssemblerState& st) {
  SourceReader& r = st.reader;
  if (r.file) r.file->seek(0);
  r.position = 0;
  r.last = 0;
  r.endOfFile = false;
  r.current = 0;
  // The first character read stands in column 1, like the first of every later line.
  st.columnCounter = st.pass1Active ? 0xFF : 0;
}

void readChar(AssemblerState& st) {
  takeChar(st.reader);
  if (st.pass1Active) ++st.columnCounter;
}

void scanToken(AssemblerState& st) {
  Token& t = st.token;
  const uint8_t c = current(st);
  t.column = static_cast<uint8_t>(st.columnCounter + 1);
  t.symbol = nullptr;

  if (isDigit(c)) {
    readNumber(st);
    return;
  }
  if (kNameChars[c] != 0) {
    advance(st);
    if (const uint8_t base = kPrefixBase[c]; base != 0 && current(st) == '\'') {
      advance(st);
      readPrefixedDigits(st, base);
    } else {
      readName(st, c);
    }
    return;
  }
  switch (c) {
    case ' ':
    case kTab:
      t.code = TokBlank;
      skipBlanks(st);
      return;
    case '$':
      advance(st);
      readPrefixedDigits(st, 16);
      return;
    case kCR:
    case kLF:
    case kFF: readLineEnd(st); return;
    case '"': readString(st); return;
    case '\'': readCharConstant(st); return;
    case ';': readComment(st); return;
    case ',': return single(st, TokComma);
    case '[': return single(st, TokLBracket);
    case ']': return single(st, TokRBracket);
    case '(': return single(st, TokLParen);
    case ')': return single(st, TokRParen);
    case '+': return single(st, TokPlus);
    case '-': return single(st, TokMinus);
    case '/': return single(st, TokSlash);
    case '*': return single(st, TokStar);
    case '=': return single(st, TokEqual);
    case '#': return single(st, TokHash);
    case '@': return single(st, TokAt);
    case '&': return emptyNameOperator(st, TokAnd);
    case '|': return emptyNameOperator(st, TokOr);
    case '^': return emptyNameOperator(st, TokXor);
    case '~': return emptyNameOperator(st, TokNot);
    case '%': return emptyNameOperator(st, TokMod);
    case '>': return shiftOrCompare(st, TokShr, TokGreater);
    case '<': return shiftOrCompare(st, TokShl, TokLess);
    case kEndOfInput:
      // Not consumed: every later call delivers the end of the file again.
      st.endOfSource = true;
      t.code = TokEndOfFile;
      st.columnCounter = 1;
      return;
    default: badCharacter(st); return;
  }
}

void nextToken(AssemblerState& st) {
  // A blank token leaves nothing behind that the next token does not set again, so plain
  // blanks and tabs are passed over here at once.
  skipBlanks(st);
  do {
    scanToken(st);
  } while (st.token.code == TokBlank);
}

void skipToEndOfLine(AssemblerState& st) {
  do {
    scanToken(st);
  } while (st.token.code != TokEndOfLine && st.token.code != TokEndOfFile);
}

void lookupCurrentName(AssemblerState& st) {
  Token& t = st.token;
  SymbolRecord* r = st.symbols.lookup(t.name, true);
  t.kind = r->kind;
  t.code = r->code;
  t.symbol = r;
}

}  // namespace asm180
