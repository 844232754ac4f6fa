#include "codegen/directives.h"

#include <string>

#include "asm/assembler_state.h"
#include "codegen/statement.h"
#include "driver/command.h"
#include "expr/expression.h"
#include "expr/pass_file.h"
#include "lex/lexer.h"

namespace asm180 {

namespace {

uint8_t lowByte(uint16_t value) {
  return static_cast<uint8_t>(value);
}
uint8_t highByte(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}

// Every handler that defines its labels before its own work does it like an instruction.
void defineLabels(AssemblerState& st) {
  definePendingLabels(st, true, false);
}

ExprResult parseOperand(AssemblerState& st, StatementContext& ctx) {
  ExprResult r = parseExpression(st);
  ctx.evaluated = r.evaluated;
  ctx.value = static_cast<int16_t>(r.value);
  return r;
}

// Drops the rest of the statement. The line end itself stays for the end-of-statement step:
// passing over it would take the next line into this statement and put the listing out of
// step with the source.
void discardRestOfStatement(AssemblerState& st) {
  if (st.token.code != TokEndOfLine && st.token.code != TokEndOfFile) skipToEndOfLine(st);
}

void advance(AssemblerState& st, uint16_t count) {
  st.LocationCounter = static_cast<uint16_t>(st.LocationCounter + count);
}

// Ends one listing line of a data statement, so that a line shows at most 8 bytes or 4 words.
void dataLineBreak(AssemblerState& st) {
  const bool listingOn = st.options.listingOn;
  if (st.dataContinued) {
    emitByte(st, listingOn ? RecListCont : RecListContHidden);
    return;
  }
  // The first break closes the statement's own line, which consumes its source line.
  st.dataContinued = true;
  if ((!listingOn || !st.prevListed) && st.lineRecordType != RecListCont &&
      st.lineRecordType != RecListContHidden)
    st.lineRecordType = RecLineHidden;
  emitByte(st, st.diagnostics.count > 0 ? static_cast<uint8_t>(RecLineEnd) : st.lineRecordType);
  st.lineRecordType = listingOn ? RecListCont : RecListContHidden;
}

void countItem(AssemblerState& st, StatementContext& ctx, int16_t perLine) {
  ctx.itemCount = static_cast<int16_t>(ctx.itemCount + 1);
  if (ctx.itemCount != 0 && ctx.itemCount % perLine == 0) dataLineBreak(st);
}

void directiveDb(AssemblerState& st, StatementContext& ctx) {
  defineLabels(st);
  do {
    nextToken(st);
    if (st.token.code == TokString) {
      for (char c : st.token.text) {
        countItem(st, ctx, 8);
        emitLiteral(st, {static_cast<uint8_t>(c)});
        advance(st, 1);
      }
      nextToken(st);
      continue;
    }
    countItem(st, ctx, 8);
    advance(st, 1);
    ExprResult r = parseOperand(st, ctx);
    if (r.evaluated) {
      if (ctx.value < -128 || ctx.value > 255) addDiagnostic(st, MsgRangeByte, 0);
      emitLiteral(st, {lowByte(r.value)});
    } else {
      emitRecord(st, RecExprByte);
    }
  } while (st.token.code == TokComma);
}

// .DW writes the high byte first, .DRW the low byte first.
void directiveWords(AssemblerState& st, StatementContext& ctx, bool highFirst) {
  defineLabels(st);
  do {
    nextToken(st);
    countItem(st, ctx, 4);
    advance(st, 2);
    ExprResult r = parseOperand(st, ctx);
    if (!r.evaluated)
      emitRecord(st, highFirst ? RecExprWordHiLo : RecExprWordLoHi);
    else if (highFirst)
      emitLiteral(st, {highByte(r.value), lowByte(r.value)});
    else
      emitLiteral(st, {lowByte(r.value), highByte(r.value)});
  } while (st.token.code == TokComma);
}

void directiveOrg(AssemblerState& st, StatementContext& ctx) {
  nextToken(st);
  ExprResult r = parseOperand(st, ctx);
  if (r.evaluated) {
    st.LocationCounter = st.lineAddress = r.value;
    emitWordRecord(st, RecOrigin, r.value);
  } else {
    discardLastExpression(st);
    addDiagnostic(st, MsgOriginNotEvaluated, st.columnCounter);
  }
  defineLabels(st);  // after the counter moved: the labels name the new origin
}

void directivePage(AssemblerState& st) {
  st.LocationCounter = static_cast<uint16_t>((st.LocationCounter & 0xFF00u) + 0x100u);
  st.lineAddress = st.LocationCounter;
  defineLabels(st);
  emitWordRecord(st, RecOrigin, st.LocationCounter);
  nextToken(st);
}

void directiveReserve(AssemblerState& st, StatementContext& ctx, RecordType record) {
  defineLabels(st);  // before the reservation
  nextToken(st);
  ExprResult r = parseOperand(st, ctx);
  if (r.evaluated) {
    advance(st, r.value);
    st.lineAddress = st.LocationCounter;
    emitWordRecord(st, record, st.LocationCounter);
  } else {
    discardLastExpression(st);
    addDiagnostic(st, MsgNeedsFirstPassValue, st.columnCounter);
  }
}

// The pending labels take the value of the expression at the current token.
void defineEquate(AssemblerState& st, StatementContext& ctx, bool redefinable) {
  ExprResult r = parseOperand(st, ctx);
  if (r.evaluated) {
    st.lineAddress = r.value;
    definePendingLabels(st, true, redefinable);
    emitWordRecord(st, RecValue, r.value);
  } else {
    // Pass 2 evaluates the expression for the listing and assigns it to the labels.
    emitRecord(st, RecValueExpr);
    definePendingLabelsDeferred(st, redefinable);
  }
  st.pendingLabels.count = 0;
}

// .EQU name,expr and .SET name,expr.
void directiveNamedEquate(AssemblerState& st, StatementContext& ctx, bool redefinable) {
  defineLabels(st);
  nextToken(st);
  if (st.token.code != TokSymbol && st.token.code != TokIdentifier) {
    addDiagnostic(st, MsgRedefineNotAllowed, st.columnCounter);
    discardRestOfStatement(st);
    return;
  }
  addPendingLabel(st);
  expectComma(st);
  defineEquate(st, ctx, redefinable);
}

void directiveOpdef(AssemblerState& st) {
  defineLabels(st);
  nextToken(st);
  if (st.token.code != TokIdentifier || st.token.symbol == nullptr) {
    addDiagnostic(st, MsgRedefineNotAllowed, st.columnCounter);
    discardRestOfStatement(st);
    return;
  }
  SymbolRecord* alias = st.token.symbol;
  expectComma(st);
  SymbolRecord* word = st.token.symbol;
  if (word == nullptr) {
    addDiagnostic(st, MsgOperandExpected, st.columnCounter);
    return;
  }
  // The alias takes everything but its own name and its handle in the table.
  const SymbolName name = alias->name;
  const uint32_t index = alias->index;
  *alias = *word;
  alias->name = name;
  alias->index = index;
  nextToken(st);
}

void directiveSegment(AssemblerState& st, StatementContext& ctx) {
  defineLabels(st);
  nextToken(st);
  if (st.token.code != TokIdentifier || st.token.symbol == nullptr) return;
  SymbolRecord* segment = st.token.symbol;
  if (segment->defined || segment->valueKnown) {
    addDiagnostic(st, MsgRedefineAsSegment, st.columnCounter);
    return;
  }
  st.multipleSegments = true;
  nextToken(st);
  if (st.token.code == TokComma) nextToken(st);
  ExprResult r = parseOperand(st, ctx);
  uint16_t base = r.value;
  if (!r.evaluated) {
    discardLastExpression(st);
    addDiagnostic(st, MsgOriginNotEvaluated, st.columnCounter);
    base = 0;
  }
  if (st.lastSegmentNumber >= 255) {
    addDiagnostic(st, MsgTooManySegments, st.columnCounter);
    return;
  }
  st.lastSegmentNumber = static_cast<uint16_t>(st.lastSegmentNumber + 1);
  st.SegmentTable[st.lastSegmentNumber] = segment;
  segment->code = TokDirCode;  // written as an operation, the name switches to the segment
  segment->kind = 2;
  segment->redefinable = false;
  segment->valueKnown = true;
  segment->defined = true;
  segment->value = 0;
  segment->segmentIndex = static_cast<uint8_t>(st.lastSegmentNumber);
  segment->segmentOrigin = base;
}

// .CODE and every segment name.
void directiveCode(AssemblerState& st) {
  SymbolRecord* operation = st.token.symbol;
  uint8_t number = operation != nullptr ? operation->segmentIndex : 0;
  // The segment's own record keeps its counter; an .OPDEF alias holds only a copy.
  SymbolRecord* target = st.SegmentTable[number];
  if (target == nullptr) target = operation;
  if (SymbolRecord* current = st.SegmentTable[st.currentSegment & 0xFF])
    current->value = st.LocationCounter;
  st.currentSegment = number;
  st.LocationCounter = st.lineAddress = target != nullptr ? target->value : 0;
  emitRecord(st, RecSegment, {number});
  defineLabels(st);
  nextToken(st);
}

bool endsCommandText(uint8_t c) {
  // A line feed ends the text like a carriage return: on LF-only sources it alone ends the line.
  return c == ';' || c == 13 || c == 10 || c == 12 || c == 26;
}

uint8_t commandMessage(driver::CommandError error) {
  switch (error) {
    case driver::ErrDeviceBeforePath: return MsgDeviceBeforePath;
    case driver::ErrSourceAlreadySpecified: return MsgSourceSpecified;
    case driver::ErrInvalidSwitch: return MsgInvalidSwitch;
    case driver::ErrImproperValue: return MsgImproperValue;
    case driver::ErrInvalidMachineLevel: return MsgInvalidMachineLevel;
  }
  return MsgInvalidSwitch;
}

void directiveCommand(AssemblerState& st) {
  defineLabels(st);
  // The separator after the directive name is passed over; anything else starts the text.
  if (st.reader.current == ' ' || st.reader.current == '\t') readChar(st);
  const uint8_t start = st.columnCounter;  // the first character of the text is current
  std::string text;
  while (text.size() < 255 && !endsCommandText(st.reader.current)) {
    text += static_cast<char>(st.reader.current);
    readChar(st);
  }
  st.columnCounter = start;
  text += ' ';
  driver::scanCommand(text, driver::CommandMode::Source, st.options, st.names,
                      [&st, start](driver::CommandError error, unsigned position) {
                        addDiagnostic(st, commandMessage(error), (start + position) & 0xFFu);
                      });
  nextToken(st);
}

void directiveEnd(AssemblerState& st, StatementContext& ctx) {
  defineLabels(st);
  nextToken(st);
  ExprResult r = parseOperand(st, ctx);
  if (r.evaluated) {
    st.endAddress = r.value;
    st.object.endAddressDeferred = false;
  } else {
    // A start address whose value comes only in pass 2 (an equate of a later label): the
    // line shows it, and the object writer takes it from there for the end record.
    emitRecord(st, RecValueExpr);
    st.object.endAddressDeferred = true;
  }
  st.endOfSource = true;
}

void directiveTitle(AssemblerState& st) {
  defineLabels(st);
  nextToken(st);
  if (st.token.code == TokString) {
    st.listingTitle = st.token.text;
    nextToken(st);
    return;
  }
  addDiagnostic(st, MsgImproperElement, st.columnCounter);
  // The improper operand is passed over, but never the line end.
  if (st.token.code != TokEndOfLine && st.token.code != TokEndOfFile) nextToken(st);
}

void directiveAlign(AssemblerState& st) {
  nextToken(st);
  if ((st.LocationCounter & 1u) != 0) {
    advance(st, 1);
    emitLiteral(st, {0});
    st.lineAddress = st.LocationCounter;
  }
  defineLabels(st);  // the labels name the aligned address
}

void undefinedOpcode(AssemblerState& st) {
  defineLabels(st);
  advance(st, 3);
  emitLiteral(st, {0, 0, 0});
  addDiagnostic(st, MsgUndefinedOpcode, st.columnCounter);
  discardRestOfStatement(st);
}

}  // namespace

void dispatchDirective(AssemblerState& st, StatementContext& ctx) {
  switch (st.token.code) {
    case TokDirNull:
      discardRestOfStatement(st);
      defineLabels(st);
      return;
    case TokDirOpdef: directiveOpdef(st); return;
    case TokDirOrg: directiveOrg(st, ctx); return;
    case TokDirEject:
      defineLabels(st);
      emitRecord(st, RecEject);
      st.lineRecordType = RecLineHidden;
      nextToken(st);
      return;
    case TokDirPage: directivePage(st); return;
    case TokDirSet: directiveNamedEquate(st, ctx, true); return;
    case TokDirDb: directiveDb(st, ctx); return;
    case TokDirDw: directiveWords(st, ctx, true); return;
    case TokDirDrw: directiveWords(st, ctx, false); return;
    case TokDirDs: directiveReserve(st, ctx, RecReserveDs); return;
    case TokDirCset:
    case TokDirCequ: {
      // The labels of the statement are the names; they are not defined beforehand.
      const bool redefinable = st.token.code == TokDirCset;
      nextToken(st);
      defineEquate(st, ctx, redefinable);
      return;
    }
    case TokDirRs: directiveReserve(st, ctx, RecReserveRs); return;
    case TokDirSegment: directiveSegment(st, ctx); return;
    case TokDirCode: directiveCode(st); return;
    case TokDirCommand: directiveCommand(st); return;
    case TokDirEqu: directiveNamedEquate(st, ctx, false); return;
    case TokDirEnd: directiveEnd(st, ctx); return;
    case TokDirTitle: directiveTitle(st); return;
    case TokDirAlign: directiveAlign(st); return;
    case TokEndOfLine: defineLabels(st); return;
    case TokEndOfFile:
      // As .END without an address; there is nothing left to parse.
      defineLabels(st);
      if (!parseExpression(st).evaluated) discardLastExpression(st);
      st.endOfSource = true;
      return;
    default: undefinedOpcode(st); return;
  }
}

}  // namespace asm180
