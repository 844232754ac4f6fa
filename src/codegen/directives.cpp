#include "codegen/directives.h"

#include <string>

#include "settings/command.h"

namespace asm180 {

namespace {

using enum TokenCode;

// Every handler that defines its labels before its own work does it like an instruction.
void defineLabels(Pass1& p) {
  p.definePendingLabels(true, false);
}

// Drops the rest of the statement. The line end itself stays for the end-of-statement step:
// passing over it would take the next line into this statement and put the listing out of
// step with the source.
void discardRestOfStatement(Pass1& p) {
  if (p.code() != TokEndOfLine && p.code() != TokEndOfFile) p.lexer.skipToEndOfLine();
}

void advance(Pass1& p, uint16_t count) {
  p.LocationCounter = static_cast<uint16_t>(p.LocationCounter + count);
}

// Ends one listing line of a data statement, so that a line shows at most 8 bytes or 4 words.
void dataLineBreak(Pass1& p) {
  const bool listingOn = p.switches.listingOn;
  if (p.dataContinued) {
    p.records.mark(listingOn ? RecListCont : RecListContHidden);
    return;
  }
  // The first break closes the statement's own line, which consumes its source line.
  p.records.mark(p.lineRecord());
  p.dataContinued = true;
  p.lineRecordType = listingOn ? RecListCont : RecListContHidden;
}

void countItem(Pass1& p, StatementContext& ctx, int16_t perLine) {
  ctx.itemCount = static_cast<int16_t>(ctx.itemCount + 1);
  if (ctx.itemCount != 0 && ctx.itemCount % perLine == 0) dataLineBreak(p);
}

// db ::= .DB item { "," item }      item ::= string | n
void directiveDb(Pass1& p, StatementContext& ctx) {
  defineLabels(p);
  do {
    p.nextToken();
    if (p.code() == TokString) {
      for (char c : p.token().text) {
        countItem(p, ctx, 8);
        p.emit({static_cast<uint8_t>(c)});
      }
      p.nextToken();
      continue;
    }
    countItem(p, ctx, 8);
    ExprResult n = p.parseOperand();
    p.emit({0}, Field{FixupKind::Byte, 0, 0}, std::move(n));
  } while (p.code() == TokComma);
}

// words ::= ( .DW | .DRW ) nn { "," nn }
// .DW writes the high byte first, .DRW the low byte first.
void directiveWords(Pass1& p, StatementContext& ctx, bool highFirst) {
  defineLabels(p);
  do {
    p.nextToken();
    countItem(p, ctx, 4);
    ExprResult nn = p.parseOperand();
    p.emit({0, 0}, Field{highFirst ? FixupKind::WordHiLo : FixupKind::WordLoHi, 0}, std::move(nn));
  } while (p.code() == TokComma);
}

// org ::= .ORG nn      (known in pass 1)
void directiveOrg(Pass1& p) {
  p.nextToken();
  ExprResult r = p.parseOperand();
  if (r.evaluated) {
    p.LocationCounter = p.lineAddress = r.value;
    p.records.word(RecOrigin, r.value);
  } else {
    p.parser.discard(std::move(r));
    p.warn(MsgOriginNotEvaluated);
  }
  defineLabels(p);  // after the counter moved: the labels name the new origin
}

// page ::= .PAGE
void directivePage(Pass1& p) {
  p.LocationCounter = static_cast<uint16_t>((p.LocationCounter & 0xFF00u) + 0x100u);
  p.lineAddress = p.LocationCounter;
  defineLabels(p);
  p.records.word(RecOrigin, p.LocationCounter);
  p.nextToken();
}

// reserve ::= ( .DS | .RS ) nn      (known in pass 1)
void directiveReserve(Pass1& p, RecordType record) {
  defineLabels(p);  // before the reservation
  p.nextToken();
  ExprResult r = p.parseOperand();
  if (r.evaluated) {
    advance(p, r.value);
    p.lineAddress = p.LocationCounter;
    p.records.word(record, p.LocationCounter);
  } else {
    p.parser.discard(std::move(r));
    p.warn(MsgNeedsFirstPassValue);
  }
}

// The pending labels take the value of the expression at the current token.
void defineEquate(Pass1& p, bool redefinable) {
  ExprResult r = p.parseOperand();
  if (r.evaluated) {
    p.lineAddress = r.value;
    p.definePendingLabels(true, redefinable, true);
    p.records.word(RecValue, r.value);
  } else {
    // Pass 2 evaluates the expression for the listing and assigns it to the labels.
    p.records.valueExpr(std::move(r));
    p.definePendingLabelsDeferred(redefinable);
  }
  p.pendingLabels.count = 0;
}

// namedEquate ::= ( .EQU | .SET ) name "," n
void directiveNamedEquate(Pass1& p, bool redefinable) {
  defineLabels(p);
  p.nextToken();
  if (p.code() != TokSymbol && p.code() != TokIdentifier) {
    p.warn(MsgRedefineNotAllowed);
    discardRestOfStatement(p);
    return;
  }
  p.addPendingLabel();
  expectComma(p);
  defineEquate(p, redefinable);
}

// opdef ::= .OPDEF name "," word      (name never seen before)
void directiveOpdef(Pass1& p) {
  defineLabels(p);
  p.nextToken();
  if (p.code() != TokIdentifier || p.token().symbol == nullptr) {
    p.warn(MsgRedefineNotAllowed);
    discardRestOfStatement(p);
    return;
  }
  SymbolRecord* alias = p.token().symbol;
  expectComma(p);
  SymbolRecord* word = p.token().symbol;
  if (word == nullptr) {
    p.warn(MsgOperandExpected);
    return;
  }
  // The alias takes everything but its own name and its handle in the table.
  const SymbolName name = alias->name;
  const uint32_t index = alias->index;
  *alias = *word;
  alias->name = name;
  alias->index = index;
  p.nextToken();
}

// segment ::= .SEGMENT name [ "," ] nn      (name never seen before; nn known in pass 1)
void directiveSegment(Pass1& p) {
  defineLabels(p);
  p.nextToken();
  if (p.code() != TokIdentifier || p.token().symbol == nullptr) return;
  SymbolRecord* segment = p.token().symbol;
  const uint8_t column = p.token().column;
  if (segment->defined || segment->valueKnown) {
    p.warn(MsgRedefineAsSegment);
    return;
  }
  Segments& s = p.program.segments;
  s.multipleSegments = true;
  p.nextToken();
  if (p.code() == TokComma) p.nextToken();
  ExprResult r = p.parseOperand();
  uint16_t base = r.value;
  if (!r.evaluated) {
    p.parser.discard(std::move(r));
    p.warn(MsgOriginNotEvaluated);
    base = 0;
  }
  if (s.lastSegmentNumber >= 255) {
    p.warn(MsgTooManySegments);
    return;
  }
  s.lastSegmentNumber = static_cast<uint16_t>(s.lastSegmentNumber + 1);
  s.SegmentTable[s.lastSegmentNumber] = segment;
  segment->code = SymbolCode::Segment;  // written as an operation, the name switches to it
  segment->kind = kReservedWord;
  segment->redefinable = false;
  segment->valueKnown = true;
  segment->defined = true;
  segment->value = 0;
  segment->segmentIndex = static_cast<uint8_t>(s.lastSegmentNumber);
  segment->segmentOrigin = base;
  if (p.trace != nullptr) p.trace->definition(*segment, column, true, 0);
}

// code ::= .CODE | segment-name
void directiveCode(Pass1& p) {
  Segments& s = p.program.segments;
  SymbolRecord* operation = p.token().symbol;
  uint8_t number = operation != nullptr ? operation->segmentIndex : 0;
  // The segment's own record keeps its counter; an .OPDEF alias holds only a copy.
  SymbolRecord* target = s.SegmentTable[number];
  if (target == nullptr) target = operation;
  if (number != 0 && p.trace != nullptr) p.trace->used(*target, p.token().column);
  if (SymbolRecord* current = s.SegmentTable[s.currentSegment & 0xFF])
    current->value = p.LocationCounter;
  s.currentSegment = number;
  p.LocationCounter = p.lineAddress = target != nullptr ? target->value : 0;
  p.records.segment(number);
  defineLabels(p);
  p.nextToken();
}

bool endsCommandText(uint8_t c) {
  // A line feed ends the text like a carriage return: on LF-only sources it alone ends the line.
  return c == ';' || c == 13 || c == 10 || c == 12 || c == 26;
}

// The assembler's numbers of the switch grammar's messages.
Message commandMessage(settings::CommandError error) {
  switch (error) {
    case settings::ErrDeviceBeforePath: return MsgDeviceBeforePath;
    case settings::ErrSourceAlreadySpecified: return MsgSourceSpecified;
    case settings::ErrInvalidSwitch: return MsgInvalidSwitch;
    case settings::ErrImproperValue: return MsgImproperValue;
    case settings::ErrInvalidMachineLevel: return MsgInvalidMachineLevel;
  }
  return MsgInvalidSwitch;
}

// command ::= .COMMAND switch-text      (the rest of the line up to ";")
void directiveCommand(Pass1& p) {
  defineLabels(p);
  Lexer& lexer = p.lexer;
  // The separator after the directive name is passed over; anything else starts the text.
  if (lexer.currentChar() == ' ' || lexer.currentChar() == '\t') lexer.readChar();
  const uint8_t start = lexer.columnCounter();  // the first character of the text is current
  std::string text;
  while (text.size() < 255 && !endsCommandText(lexer.currentChar())) {
    text += static_cast<char>(lexer.currentChar());
    lexer.readChar();
  }
  lexer.setColumnCounter(start);
  text += ' ';
  settings::scanSwitchLine(text, p.switches,
                           [&p, start](settings::CommandError error, unsigned position) {
                             p.diagnostics.add(commandMessage(error), (start + position) & 0xFFu);
                           });
  p.nextToken();
}

// end ::= .END [ nn ]
void directiveEnd(Pass1& p) {
  defineLabels(p);
  p.nextToken();
  ExprResult r = p.parseOperand();
  if (r.evaluated) {
    p.program.endAddress = r.value;
    p.program.endAddressDeferred = false;
  } else {
    // A start address whose value comes only in pass 2 (an equate of a later label): the
    // line shows it, and the object writer takes it from there for the end record.
    p.records.valueExpr(std::move(r));
    p.program.endAddressDeferred = true;
  }
  p.endReached = true;
}

// title ::= .TITLE string
void directiveTitle(Pass1& p) {
  defineLabels(p);
  p.nextToken();
  if (p.code() == TokString) {
    p.program.listingTitle = p.token().text;
    p.nextToken();
    return;
  }
  p.warn(MsgImproperElement);
  // The improper operand is passed over, but never the line end.
  if (p.code() != TokEndOfLine && p.code() != TokEndOfFile) p.nextToken();
}

// align ::= .ALIGN
void directiveAlign(Pass1& p) {
  p.nextToken();
  if ((p.LocationCounter & 1u) != 0) {
    p.emit({0});
    p.lineAddress = p.LocationCounter;
  }
  defineLabels(p);  // the labels name the aligned address
}

void undefinedOpcode(Pass1& p) {
  defineLabels(p);
  p.emit({0, 0, 0});
  p.warn(MsgUndefinedOpcode);
  discardRestOfStatement(p);
}

}  // namespace

void dispatchDirective(Pass1& p, StatementContext& ctx) {
  switch (p.code()) {
    case TokDirNull:
      discardRestOfStatement(p);
      defineLabels(p);
      return;
    case TokDirOpdef: directiveOpdef(p); return;
    case TokDirOrg: directiveOrg(p); return;
    case TokDirEject:
      defineLabels(p);
      p.records.mark(RecEject);
      p.lineRecordType = RecLineHidden;
      p.nextToken();
      return;
    case TokDirPage: directivePage(p); return;
    case TokDirSet: directiveNamedEquate(p, true); return;
    case TokDirDb: directiveDb(p, ctx); return;
    case TokDirDw: directiveWords(p, ctx, true); return;
    case TokDirDrw: directiveWords(p, ctx, false); return;
    case TokDirDs: directiveReserve(p, RecReserveDs); return;
    case TokDirCset:
    case TokDirCequ: {
      // The labels of the statement are the names; they are not defined beforehand.
      const bool redefinable = p.code() == TokDirCset;
      p.nextToken();
      defineEquate(p, redefinable);
      return;
    }
    case TokDirRs: directiveReserve(p, RecReserveRs); return;
    case TokDirSegment: directiveSegment(p); return;
    case TokDirCode: directiveCode(p); return;
    case TokDirCommand: directiveCommand(p); return;
    case TokDirEqu: directiveNamedEquate(p, false); return;
    case TokDirEnd: directiveEnd(p); return;
    case TokDirTitle: directiveTitle(p); return;
    case TokDirAlign: directiveAlign(p); return;
    case TokEndOfLine: defineLabels(p); return;
    case TokEndOfFile: {
      // As .END without an address; there is nothing left to parse.
      defineLabels(p);
      ExprResult none = p.parseOperand();
      if (!none.evaluated) p.parser.discard(std::move(none));
      p.endReached = true;
      return;
    }
    default: undefinedOpcode(p); return;
  }
}

}  // namespace asm180
