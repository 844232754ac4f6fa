// The macro lexer: groups the characters of the input stack into tokens under the current
// quote, comment and class settings.
#include <cstring>

#include "host/byte_scan.h"
#include "host/line_end.h"
#include "macro/macro_processor.h"

namespace asm180::macro {

namespace {

constexpr uint8_t kClassText = 0, kClassName = 1, kClassBlank = 2, kClassLineEnd = 3,
                  kClassQuote = 4, kClassComment = 5, kClassEnd = 6, kClassOpen = 8,
                  kClassClose = 9, kClassComma = 10, kClassIllegal = 11;

constexpr uint8_t fold(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

}  // namespace

void MacroProcessor::resetClassTables() {
  // Bytes 128 to 255 are ordinary text: they start and continue text runs and pass through.
  lexClass.fill(kClassText);
  runClass.fill(0);
  nameClass.fill(0);
  for (int c = 0; c < 32; ++c) lexClass[c] = kClassIllegal;
  lexClass[9] = kClassText;
  for (int c = 10; c <= 13; ++c) lexClass[c] = kClassLineEnd;
  lexClass[26] = kClassEnd;
  lexClass[' '] = kClassBlank;
  lexClass['`'] = kClassQuote;
  lexClass[';'] = kClassComment;
  lexClass['('] = kClassOpen;
  lexClass[')'] = kClassClose;
  lexClass[','] = kClassComma;
  for (int c = 'A'; c <= 'Z'; ++c) lexClass[c] = lexClass[c + 32] = kClassName;
  lexClass['_'] = kClassName;

  runClass['\t'] = runClass[' '] = 1;
  for (uint8_t c : std::string_view("!\"#$%&*+-./:<=>?@[\\]^{|}~")) runClass[c] = 1;
  for (int c = '0'; c <= '9'; ++c) runClass[c] = 1;
  runClass[127] = 1;
  for (int c = 128; c < 256; ++c) runClass[c] = 1;

  for (int c = 'A'; c <= 'Z'; ++c) nameClass[c] = nameClass[c + 32] = 1;
  for (int c = '0'; c <= '9'; ++c) nameClass[c] = 1;
  nameClass['_'] = nameClass['.'] = 1;
  updateScanTables();
}

void MacroProcessor::updateScanTables() {
  spanScan = true;
  for (int c = 0; c < 256; ++c) {
    const uint8_t k = lexClass[c];
    const bool unseen = k == kClassText || k == kClassBlank || k == kClassLineEnd ||
                        k == kClassOpen || k == kClassClose || k == kClassComma;
    stopClass[c] = unseen ? 0 : 1;
    // A text run goes on over every byte of runClass, blanks over blanks and tabs, whatever
    // their class: such a byte must not stop the scan, or it would be taken for a token start.
    if (!unseen && (runClass[c] != 0 || c == ' ' || c == '\t')) spanScan = false;
  }
  // Every text ends with it: the scan always stops there.
  stopClass[kEndMarker] = 1;
}

// Appends the lookahead and the characters after it while they belong to the token. Runs of
// characters that need no refill and no parameter expansion are copied straight from the text.
template <class Belongs>
inline void takeWhile(MacroProcessor& mp, MacroToken& token, Belongs belongs,
                      void (*appendRun)(MacroProcessor&, MacroToken&, const uint8_t*, size_t)) {
  while (belongs(mp.lookahead)) {
    const uint8_t* start = mp.readPosition - 1;  // the lookahead itself
    const uint8_t* p = mp.readPosition;
    const int prefix = mp.activePrefix;
    uint8_t c;
    while ((c = *p) != kEndMarker && c != prefix && belongs(c)) ++p;
    appendRun(mp, token, start, static_cast<size_t>(p - start));
    if (c == kEndMarker || c == prefix) {
      mp.readPosition = p;
      mp.slowNextChar();
      continue;
    }
    mp.lookahead = c;
    mp.readPosition = p + 1;
    return;
  }
}

namespace {

// Kept out of line, so that appendRun stays small enough to go inline in the lexer's loops.
[[gnu::noinline]] void reportDropped(MacroProcessor& mp, MacroToken& token) {
  mp.reportCut(token);
}

void appendRun(MacroProcessor& mp, MacroToken& token, const uint8_t* text, size_t n) {
  size_t room = kTokenMax - token.count;
  size_t take = n < room ? n : room;
  std::memcpy(token.text.data() + token.count, text, take);
  token.count = static_cast<uint16_t>(token.count + take);
  if (take < n) reportDropped(mp, token);
}

}  // namespace

void MacroProcessor::readToken(MacroToken& token) {
  tokenSource = current;
  tokenStart = readPosition - 1;
  token.definition = nullptr;
  token.builtin = BuiltinNone;
  token.count = 0;
  token.cut = false;
  uint8_t first = lookahead;
  switch (lexClass[first]) {
    case kClassText:
      token.kind = MacroTokenKind::Text;
      takeWhile(
          *this, token, [this](uint8_t c) { return runClass[c] != 0; }, appendRun);
      if (token.count == 0) {  // a character that starts a run without continuing one
        append(token, first);
        nextChar();
      }
      return;
    case kClassName: readName(token); return;
    case kClassBlank:
      token.kind = MacroTokenKind::Blanks;
      takeWhile(
          *this, token, [](uint8_t c) { return c == ' ' || c == '\t'; }, appendRun);
      return;
    case kClassLineEnd: {
      token.kind = MacroTokenKind::LineEnd;
      append(token, first);
      nextChar();
      // One line end as the host's rule reads it, so LF LF is two; VT stands alone.
      for (host::LineEnd form = host::extendLineEnd(host::LineEnd::None, first), longer;
           form != host::LineEnd::None &&
           (longer = host::kLineEnds.after(form, lookahead)) != host::LineEnd::None;
           form = longer) {
        append(token, lookahead);
        nextChar();
      }
      if (output.notesPending()) output.writePendingNotes();
      return;
    }
    case kClassQuote: readQuoted(token); return;
    case kClassComment: {
      // A comment passes through unchanged: nothing in it is expanded.
      token.kind = MacroTokenKind::Text;
      append(token, first);
      nextChar();
      if (commentEndsAtLineEnd)
        takeWhile(
            *this, token, [](uint8_t c) { return c != 13 && c != 10 && c != kEndMarker; },
            appendRun);
      else
        takeWhile(
            *this, token, [this](uint8_t c) { return c != commentEnd && c != kEndMarker; },
            appendRun);
      return;
    }
    case kClassEnd: token.kind = MacroTokenKind::EndOfInput; return;
    case kClassOpen:
    case kClassClose:
    case kClassComma:
      token.kind = lexClass[first] == kClassOpen    ? MacroTokenKind::OpenParen
                   : lexClass[first] == kClassClose ? MacroTokenKind::CloseParen
                                                    : MacroTokenKind::Comma;
      append(token, first);
      nextChar();
      return;
    case kClassIllegal:
    default:
      report(MsgIllegalCharacter);
      token.kind = MacroTokenKind::Text;
      append(token, ' ');
      nextChar();
      takeWhile(
          *this, token, [](uint8_t c) { return c == ' ' || c == '\t'; }, appendRun);
      return;
  }
}

[[gnu::always_inline]] inline bool MacroProcessor::namesMacro(const uint8_t* name, size_t length) {
  if (length > kMacroNameMax) length = kMacroNameMax;
  if (!table.mayBeDefined(length, fold(name[0]), fold(name[length - 1]))) return false;
  char folded[kMacroNameMax];
  for (size_t i = 0; i < length; ++i) folded[i] = static_cast<char>(fold(name[i]));
  return table.lookupMacro(std::string_view(folded, length)) != nullptr;
}

void MacroProcessor::passThrough() {
  if (activePrefix >= 0 || lookahead == kEndMarker || output.notesPending()) return;
  // Every token ahead starts at p; the lookahead is the character just before readPosition.
  const uint8_t* const start = readPosition - 1;
  const uint8_t* p = start;
  if (spanScan) {
    // Between two bytes of stopClass every token is copied unchanged, so only those bytes
    // are looked at: the names are checked, the comments passed over; anything else stops.
    // Where that cannot tell whether a token goes on in the next text or is too long (the
    // end of the text, a long span), the tokens from the span's start are walked one by one.
    // A file's chunk ends with its end marker: up to there a comment is scanned 16 bytes at a
    // time.
    const uint8_t* const chunkEnd =
        current->kind == SourceKind::FileSource ? current->chunkEnd : nullptr;
    const auto at = reinterpret_cast<uintptr_t>(p);
    const bool inChunk = chunkEnd != nullptr &&
                         at >= reinterpret_cast<uintptr_t>(current->buffer->text.data()) &&
                         at < reinterpret_cast<uintptr_t>(chunkEnd);
    for (;;) {
      const uint8_t* const span = p;
      while (stopClass[*p] == 0) ++p;
      if (*p == kEndMarker || p - span > kTokenMax) {
        p = span;
        break;
      }
      const uint8_t* q = p + 1;
      switch (lexClass[*p]) {
        case kClassName: {
          while (nameClass[*q] != 0) ++q;
          if (*q == kEndMarker || q - p > kTokenMax) goto stop;
          if (namesMacro(p, static_cast<size_t>(q - p))) goto stop;
          break;
        }
        case kClassComment:
          if (commentEndsAtLineEnd && inChunk)
            q += host::findFirst(q, 0, static_cast<size_t>(chunkEnd + 1 - q),
                                 [](auto c) { return (c == 13) | (c == 10) | (c == kEndMarker); });
          else if (commentEndsAtLineEnd)
            while (*q != 13 && *q != 10 && *q != kEndMarker) ++q;
          else
            while (*q != commentEnd && *q != kEndMarker) ++q;
          if (*q == kEndMarker || q - p > kTokenMax) goto stop;
          break;
        default: goto stop;
      }
      p = q;
    }
  }
  for (;;) {
    const uint8_t c = *p;
    const uint8_t* q = p + 1;
    switch (lexClass[c]) {
      case kClassText:
        while (runClass[*q] != 0) ++q;  // the end marker never continues a run
        break;
      case kClassBlank:
        while (*q == ' ' || *q == '\t') ++q;
        break;
      case kClassName: {
        while (nameClass[*q] != 0) ++q;
        if (namesMacro(p, static_cast<size_t>(q - p))) goto stop;
        break;
      }
      case kClassComment:
        if (commentEndsAtLineEnd)
          while (*q != 13 && *q != 10 && *q != kEndMarker) ++q;
        else
          while (*q != commentEnd && *q != kEndMarker) ++q;
        break;
      case kClassLineEnd:
      case kClassOpen:
      case kClassClose:
      case kClassComma: break;
      default: goto stop;
    }
    // A token that reaches the end of the text may go on in the next one, and an over-long
    // one is cut with messages: both are left to the token path.
    if (*q == kEndMarker || q - p > kTokenMax) goto stop;
    p = q;
  }
stop:
  if (p == start) return;
  writePassThrough(start, p);
  lookahead = *p;
  readPosition = p + 1;
}

void MacroProcessor::readName(MacroToken& token) {
  token.kind = MacroTokenKind::PlainName;
  // The lookahead came from the current text, which may end with this name.
  token.fileDepth = current != nullptr ? current->fileDepth : 0;
  token.name[0] = static_cast<char>(fold(lookahead));
  uint8_t length = 1;
  append(token, lookahead);
  nextChar();
  while (nameClass[lookahead] != 0) {
    if (length < kMacroNameMax) token.name[length++] = static_cast<char>(fold(lookahead));
    append(token, lookahead);
    nextChar();
  }
  token.nameLength = length;
  MacroDefinition* d = table.lookupMacro(std::string_view(token.name.data(), length));
  if (d != nullptr) {
    token.kind = MacroTokenKind::MacroCall;
    token.builtin = d->builtin;
    token.definition = d;
  }
}

void MacroProcessor::readQuoted(MacroToken& token) {
  // The outer quotes are not kept; inner ones are, so one level of quoting comes off.
  token.kind = MacroTokenKind::QuotedString;
  nextChar();
  uint32_t depth = 0;
  for (;;) {
    uint8_t c = lookahead;
    if (c == rightQuote) {
      if (depth == 0) {
        nextChar();
        return;
      }
      --depth;
    } else if (c == kEndMarker) {
      report(MsgNoEndOfString);
      return;
    } else if (c == leftQuote) {
      ++depth;
    } else {
      uint8_t lq = leftQuote, rq = rightQuote;
      takeWhile(
          *this, token, [lq, rq](uint8_t x) { return x != lq && x != rq && x != kEndMarker; },
          appendRun);
      continue;
    }
    append(token, c);
    nextChar();
  }
}

}  // namespace asm180::macro
