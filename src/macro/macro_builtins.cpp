// The built-in macros.
#include <algorithm>
#include <cstring>

#include "macro/macro_processor.h"

namespace asm180::macro {

namespace {

// The length counts the end marker: 0 is a missing argument, 1 an empty one.
bool nonEmpty(const ArgumentBlock* block, int n) {
  return block->descriptors[n].length > 1;
}

std::string nameOf(const ArgumentBlock* block, int n) {
  return normalizeName(block->chars(n), block->size(n));
}

}  // namespace

// Leaving token.kind as it is lets nextExpandedToken pass the name on as a token; setting Consumed
// makes it read the next one. Calls with arguments only open a frame here, and finishBuiltin runs
// once the list has ended.
void MacroProcessor::startBuiltin(MacroToken& token, const linemap::Origin& origin) {
  uint8_t code = token.builtin;
  switch (code) {
    case BuiltinDefn:
    case BuiltinDivert:
    case BuiltinDivnum:
    case BuiltinEval:
    case BuiltinMacrowrap:
    case BuiltinMaketemp:
    case BuiltinSyscmd:
    case BuiltinTranslit:
    case BuiltinUndivert:
      // Recognised but not carried out: the name goes on as text, and whatever follows it is
      // read as ordinary input. Nothing is ever run or diverted.
      reportAt(MsgNotImplemented, origin);
      return;
    // Accepted without effect. A parenthesis after the name is not collected and stays in the
    // input.
    case BuiltinTraceon:
    case BuiltinTraceoff: token.kind = MacroTokenKind::Consumed; return;
    case BuiltinMacroexit:
      token.kind = MacroTokenKind::Consumed;
      // nextExpandedToken sees this flag after the call and returns EndOfInput, even with frames
      // still open.
      exitRequested = true;
      return;
    case BuiltinIfelse:
      token.kind = MacroTokenKind::Consumed;
      if (lookahead != '(') return;
      nextChar();
      // ifelse starts at PairFirst instead of Arguments, so ifelseStep compares each pair as it
      // arrives and can reuse the block for the next one. That lets it take more arguments than
      // the block has descriptors.
      openFrame(nullptr, code, false, 0, CallFrame::Stage::PairFirst, origin);
      return;
    case BuiltinMacro:
      token.kind = MacroTokenKind::Consumed;
      startLineCall(nullptr, code, origin);
      return;
    default: {
      token.kind = MacroTokenKind::Consumed;
      // shift builds its result in front of the arguments it quotes.
      uint16_t offset = code == BuiltinShift ? 20 : 0;
      if (lookahead == '(') {
        nextChar();
        openFrame(nullptr, code, false, offset, CallFrame::Stage::Arguments, origin);
      } else {
        // This path does not go through finishCall, so the origin that finishBuiltin uses for
        // messages and output has to be set here.
        builtinOrigin = origin;
        finishBuiltin(code, noArguments(offset));
      }
      return;
    }
  }
}

// Writes the number over the start of the block's text, so the arguments are gone afterwards. The
// block passes on to pushText and callers must not give it back. For -1 the text is two characters
// and the length 3, with the end marker.
void MacroProcessor::pushNumber(ArgumentBlock* block, int16_t value) {
  std::string text = std::to_string(value);
  reserve(block, text.size() + 1);
  std::memcpy(block->text.get(), text.data(), text.size());
  block->text[text.size()] = kEndMarker;
  block->descriptors[1] = ArgumentDescriptor{0, static_cast<uint16_t>(text.size() + 1)};
  pushText(block, 1);
}

// Reads an optional sign, an optional $ for hexadecimal, then digits; an empty argument, a lone
// sign or any other character makes the whole result 0.
int16_t MacroProcessor::argumentToInteger(const ArgumentBlock* block, int n) const {
  const uint8_t* s = block->chars(n);
  size_t length = block->size(n);
  while (length > 0 && (s[length - 1] == ' ' || s[length - 1] == '\t')) --length;
  // The cut comes after trailing blanks are trimmed but before leading spaces are skipped, so
  // leading spaces use up part of the 20 characters.
  if (length > 20) length = 20;
  size_t i = 0;
  while (i < length && s[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < length && s[i] == '$';
  if (hex) ++i;
  if (i == length) return 0;
  uint64_t value = 0;
  for (; i < length; ++i) {
    uint8_t c = s[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checked after every digit, which also keeps the 64-bit value from overflowing. A number out
    // of range becomes 0, not the nearest limit.
    if (value > (hex ? 0xFFFFFFFFull : 2147483647ull)) return 0;
  }
  // Only the low 16 bits count, read as signed: 40000 becomes -25536 and $FFFF becomes -1.
  // Negating in unsigned arithmetic wraps without overflow.
  uint16_t low = static_cast<uint16_t>(value);
  if (negative) low = static_cast<uint16_t>(0u - low);
  return static_cast<int16_t>(low);
}

void MacroProcessor::fillDefinition(MacroDefinition& d, const uint8_t* text, size_t length,
                                    bool lineForm) {
  d.body = lineForm ? bodies.storeLineBody(text, length) : bodies.storeBody(text, length);
  // A line-form body is two bytes longer than its text, the room appendToken keeps free while
  // collecting it.
  d.bodyLength = static_cast<uint16_t>(length + (lineForm ? 2 : 0));
  d.callMarker = 1;
  d.builtin = BuiltinNone;
  d.lineForm = lineForm;
  // Tested after the body is stored, so the total may pass the limit by one definition before the
  // run ends.
  if (bodies.bytesTaken() + table.nodeCount() * sizeof(MacroDefinition) > limits.maxDefinitionBytes)
    throw host::FatalError("macro definitions take more than " +
                           std::to_string(limits.maxDefinitionBytes >> 20) +
                           " MB of memory; a macro probably defines names without end");
}

void MacroProcessor::defineFromCommandLine() {
  for (const CommandLineDefine& define : reporter.settings().defines) {
    const auto* name = reinterpret_cast<const uint8_t*>(define.name.data());
    MacroDefinition* d = table.defineMacro(normalizeName(name, define.name.size()));
    fillDefinition(*d, reinterpret_cast<const uint8_t*>(define.text.data()), define.text.size(),
                   false);
    d->definition = map.addDefinition(std::string_view(define.name).substr(0, kMacroNameMax),
                                      linemap::Place{linemap::kCommandLine, 0});
    if (notes != nullptr)
      noteBody(d->definition, reinterpret_cast<const uint8_t*>(define.text.data()),
               define.text.size(), false);
  }
}

// changequote: the characters the old quotes had get their classes back, and the new quotes
// (the defaults without two characters) take the quote's.
void MacroProcessor::changeQuotes(ArgumentBlock* block) {
  runClass[rightQuote] = savedRightQuote.run;
  lexClass[rightQuote] = savedRightQuote.lex;
  runClass[leftQuote] = savedLeftQuote.run;
  lexClass[leftQuote] = savedLeftQuote.lex;
  // An empty argument has no character to take: like a missing one, it restores the
  // default quotes.
  if (nonEmpty(block, 1) && nonEmpty(block, 2)) {
    leftQuote = block->chars(1)[0];
    rightQuote = block->chars(2)[0];
  } else {
    leftQuote = '`';
    rightQuote = '\'';
  }
  savedLeftQuote = {runClass[leftQuote], lexClass[leftQuote]};
  savedRightQuote = {runClass[rightQuote], lexClass[rightQuote]};
  runClass[leftQuote] = 0;
  lexClass[leftQuote] = 4;
  updateScanTables();
  giveBack(block);
}

// changecom: the same for the characters that begin and end a comment.
void MacroProcessor::changeComments(ArgumentBlock* block) {
  lexClass[commentEnd] = savedCommentEnd.lex;
  lexClass[commentStart] = savedCommentStart.lex;
  if (commentStart != 0) {
    runClass[commentEnd] = savedCommentEnd.run;
    runClass[commentStart] = savedCommentStart.run;
  }
  // An empty argument counts as a missing one: no comments, or comments to the line feed.
  commentStart = nonEmpty(block, 1) ? block->chars(1)[0] : 0;
  commentEnd = nonEmpty(block, 2) ? block->chars(2)[0] : 10;
  commentEndsAtLineEnd = false;
  savedCommentStart = {runClass[commentStart], lexClass[commentStart]};
  savedCommentEnd = {runClass[commentEnd], lexClass[commentEnd]};
  if (commentStart != 0) {
    runClass[commentStart] = 0;
    lexClass[commentStart] = 5;
  }
  updateScanTables();
  giveBack(block);
}

// define, pushdef and macro: the name (when there is one) gets the body; a third argument is
// reported and dropped.
void MacroProcessor::defineMacro(uint8_t code, ArgumentBlock* block) {
  if (block->present(3))
    reportAt(code == BuiltinDefine    ? MsgExcessDefine
             : code == BuiltinPushdef ? MsgExcessPushdef
                                      : MsgExcessMacro,
             builtinOrigin);
  if (nonEmpty(block, 1)) {
    std::string name = nameOf(block, 1);
    MacroDefinition* d =
        code == BuiltinPushdef ? table.pushDefinition(name) : table.defineMacro(name);
    fillDefinition(*d, block->chars(2), block->size(2), code == BuiltinMacro);
    d->definition = recordDefinition(*d, block);
    if (notes != nullptr)
      noteBody(d->definition, block->chars(2), block->size(2), code == BuiltinMacro);
  }
  if (notes != nullptr) {
    if (MacroNotes::Call* call = builtinNote()) call->prefix = macroPrefix;
    noteLeftOut();
  }
  giveBack(block);
}

// dnl: the input up to and with the next line feed is dropped.
void MacroProcessor::deleteToLineEnd(ArgumentBlock* block) {
  giveBack(block);
  while (lookahead != 10 && lookahead != kEndMarker) nextChar();
  if (lookahead == 10) nextChar();
  if (notes != nullptr)
    if (MacroNotes::Call* call = builtinNote()) {
      // Up to the character now ahead, when the text it dropped was the call's own file's.
      if (current != nullptr && current->kind == SourceKind::FileSource &&
          current->inclusion == call->place.inclusion && readPosition != nullptr)
        call->end = std::max(call->end, placeIn(current, readPosition - 1).offset);
      noteLeftOut();
    }
}

// dumpdef: the name and the body of a macro as comment lines of the output.
void MacroProcessor::dumpDefinition(ArgumentBlock* block) {
  MacroDefinition* d = nonEmpty(block, 1) ? table.lookupMacro(nameOf(block, 1)) : nullptr;
  // A name without a live definition writes nothing; a built-in has no body to show.
  if (d != nullptr) {
    output.beginProduced(builtinOrigin);
    output.putByte(';');
    std::string_view name = d->nameText();
    output.putBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    output.putByte(':');
    output.putLineEnd();
    output.putByte(';');
    if (d->builtin != BuiltinNone) {
      static constexpr std::string_view kBuiltin = "<built-in>";
      output.putBytes(reinterpret_cast<const uint8_t*>(kBuiltin.data()), kBuiltin.size());
    } else {
      for (const uint8_t* p = d->body; *p != kEndMarker; ++p) {
        output.putByte(*p);
        if (*p == 10) output.putByte(';');
      }
    }
  }
  giveBack(block);
}

// errprint: the arguments on the console.
void MacroProcessor::printArguments(ArgumentBlock* block) {
  for (int n = 1; n <= 9; ++n)
    if (nonEmpty(block, n))
      host.console.write(
          std::string_view(reinterpret_cast<const char*>(block->chars(n)), block->size(n)));
  giveBack(block);
}

// index: where the second argument first stands in the first, or -1.
void MacroProcessor::pushIndex(ArgumentBlock* block) {
  if (!block->present(2)) {
    // Nothing to look for: the call is incomplete, and the answer is "not found".
    reportAt(MsgParameterCount, builtinOrigin);
    pushNumber(block, -1);
    return;
  }
  size_t length1 = block->size(1), length2 = block->size(2);
  int result = -1;
  if (length2 == 0) {
    result = static_cast<int>(length1);
  } else {
    for (size_t start = 0; start + length2 <= length1; ++start) {
      if (std::memcmp(block->chars(1) + start, block->chars(2), length2) == 0) {
        result = static_cast<int>(start);
        break;
      }
    }
  }
  pushNumber(block, static_cast<int16_t>(result));
}

// shift: the arguments after the first, each quoted, with commas between them.
void MacroProcessor::shiftArguments(ArgumentBlock* block) {
  size_t needed = 0;
  for (int n = 2; n <= 9; ++n)
    if (block->present(n)) needed += block->size(n) + 3;
  if (needed == 0) {
    giveBack(block);
    return;
  }
  reserve(block, needed);
  uint8_t* out = block->text.get();
  size_t w = 0;
  for (int n = 2; n <= 9; ++n) {
    if (!block->present(n)) continue;
    out[w++] = leftQuote;
    // The result grows by two characters per argument and starts 20 positions before
    // the arguments, so it never overtakes text not yet copied.
    std::memmove(out + w, block->chars(n), block->size(n));
    w += block->size(n);
    out[w++] = rightQuote;
    out[w++] = ',';
  }
  out[w - 1] = kEndMarker;
  block->descriptors[1] = ArgumentDescriptor{0, static_cast<uint16_t>(w)};
  pushText(block, 1);
}

// substr: the part of the first argument from the second on, as long as the third says.
void MacroProcessor::pushSubstring(ArgumentBlock* block) {
  int from = argumentToInteger(block, 2);
  int count = argumentToInteger(block, 3);
  int length = static_cast<int>(block->size(1));
  if (from >= 0 && from <= length) {
    int rest = length - from;
    if (count < 0 || !block->present(3) || count > rest) count = rest;
    uint16_t start = static_cast<uint16_t>(block->descriptors[1].start + from);
    block->text[start + count] = kEndMarker;
    block->descriptors[1] = ArgumentDescriptor{start, static_cast<uint16_t>(count + 1)};
  } else {
    block->text[0] = kEndMarker;
    block->descriptors[1] = ArgumentDescriptor{0, 1};
  }
  pushText(block, 1);
}

// A built-in whose arguments are complete: each acts in a step of its own.
void MacroProcessor::finishBuiltin(uint8_t code, ArgumentBlock* block) {
  switch (code) {
    case BuiltinChangequote: return changeQuotes(block);
    case BuiltinChangecom: return changeComments(block);
    case BuiltinChangemacroprefix:
      macroPrefix = nonEmpty(block, 1) ? block->chars(1)[0] : '$';
      updateActivePrefix();
      giveBack(block);
      return;
    case BuiltinDeer:
      return pushNumber(block, static_cast<int16_t>(argumentToInteger(block, 1) - 1));
    case BuiltinIner:
      return pushNumber(block, static_cast<int16_t>(argumentToInteger(block, 1) + 1));
    case BuiltinDefine:
    case BuiltinPushdef:
    case BuiltinMacro: return defineMacro(code, block);
    case BuiltinDnl: return deleteToLineEnd(block);
    case BuiltinDumpdef: return dumpDefinition(block);
    case BuiltinErrprint: return printArguments(block);
    case BuiltinIfdef: {
      bool defined = nonEmpty(block, 1) && table.lookupMacro(nameOf(block, 1)) != nullptr;
      if (notes != nullptr) noteArgumentLeftOut(defined ? 3 : 2);
      return pushText(block, defined ? 2 : 3);
    }
    case BuiltinInclude:
    case BuiltinSinclude: {
      std::string name(reinterpret_cast<const char*>(block->chars(1)), block->size(1));
      giveBack(block);
      return pushFile(includeFileName(name), code == BuiltinInclude, callFileDepth, builtinOrigin);
    }
    case BuiltinIndex: return pushIndex(block);
    case BuiltinLen:
      return pushNumber(block, static_cast<int16_t>(block->descriptors[1].length - 1));
    case BuiltinPopdef:
      if (nonEmpty(block, 1)) table.popDefinition(nameOf(block, 1));
      giveBack(block);
      return;
    case BuiltinUndefine:
      if (nonEmpty(block, 1)) table.undefineMacro(nameOf(block, 1));
      giveBack(block);
      return;
    case BuiltinShift: return shiftArguments(block);
    case BuiltinSubstr: return pushSubstring(block);
    default: giveBack(block); return;
  }
}

}  // namespace asm180::macro
