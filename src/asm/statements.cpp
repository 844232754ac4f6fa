// The statement loop of pass 1: labels, dispatch, and the end of each statement.
#include "asm/diagnostics.h"
#include "asm/run.h"
#include "codegen/directives.h"
#include "codegen/instructions.h"
#include "codegen/statement.h"
#include "lex/keywords.h"

namespace asm180 {

namespace {

using enum TokenCode;

bool isOperatorWord(TokenCode code) {
  switch (code) {
    case TokMod:
    case TokAnd:
    case TokOr:
    case TokXor:
    case TokShl:
    case TokShr:
    case TokNot: return true;
    default: return false;
  }
}

void setUpPass1(AssemblerRun& run, Pass1& p) {
  run.symbols.clear();
  loadKeywords(run.symbols, p.undocumented);

  Segments& segments = run.program.segments;
  segments = Segments{};
  SymbolRecord* code = run.symbols.lookup(makeSymbolName(".CODE"), true);
  segments.SegmentTable[0] = code;
  code->value = 0;
  code->segmentIndex = 0;
  code->segmentOrigin = 0;

  run.lineCounter = 0;
  run.program.endAddress = 0;
  run.expressions.reset();
  run.diagnostics.clear();
  run.program.listingTitle.clear();
  p.lexer.start();
}

// An instruction with --sld or --xref: noted where its first byte goes in the object file,
// when it writes any.
void dispatchTracedInstruction(Pass1& p, StatementContext& ctx) {
  const uint8_t column = p.token().column;
  const uint16_t start = p.LocationCounter;
  dispatchInstruction(p, ctx);
  if (p.LocationCounter == start) return;
  p.trace->instruction(static_cast<uint16_t>(p.program.segments.currentOrigin() + start), column);
}

// The end of a line with --sld or --xref. Its comment, linesBelow lines below the statement's
// first, is at the address of its statement in the object file, as the listing shows it: where
// the statement began (where the line before ended), or where it moved the counter to (.ORG,
// .PAGE, a segment switch).
void traceLineEnd(Pass1& p, uint32_t linesBelow) {
  Lexer& lexer = p.lexer;
  const auto here = static_cast<uint16_t>(p.program.segments.currentOrigin() + p.LocationCounter);
  if (lexer.hasComment()) {
    const SymbolRecord* operation = p.statementOperation;
    const TokenCode code = operation != nullptr ? tokenCode(operation->code) : TokEndOfLine;
    const bool moves = code == TokDirOrg || code == TokDirPage || code == TokDirCode;
    const uint8_t column = lexer.commentColumn();
    p.trace->comment(lexer.takeComment(), column, linesBelow,
                     moves ? here : p.trace->statementStart());
  }
  p.trace->nextStatementAt(here);
}

}  // namespace

void runPass1(AssemblerRun& run, Pass1& p) {
  setUpPass1(run, p);
  p.nextToken();
  while (!p.endOfSource()) {
    beginStatement(p);
    dispatchStatement(p);
    run.lineCounter += finishLine(run, p);
  }
  p.records.end();
  run.expressions.finishPass1();
}

void beginStatement(Pass1& p) {
  p.pendingLabels.count = 0;
  p.lineAddress = p.LocationCounter;
  p.lineRecordType = p.lineRecordTypeDefault;
  if (p.code() == TokBlank) p.nextToken();
  while (p.code() == TokLabel) {
    p.addPendingLabel();
    p.nextToken();
    if (p.code() == TokBlank) p.nextToken();
  }
}

void dispatchStatement(Pass1& p) {
  StatementContext ctx;
  ctx.itemCount = -1;
  ctx.operation = p.token().symbol;
  SymbolRecord* operation = ctx.operation;

  // AND, OR and XOR written as words in the operation field are the mnemonics: their names with
  // dots from the fourth character on are the reserved words of the instructions.
  Token& t = p.token();
  if (isOperatorWord(t.code) && t.nameLength != 0) {
    for (size_t i = 3; i < t.name.size(); ++i) t.name[i] = '.';
    p.lexer.lookupCurrentName();
  }

  p.statementOperation = operation;
  if (!isInstructionCode(p.code()))
    dispatchDirective(p, ctx);
  else if (p.trace == nullptr) [[likely]]
    dispatchInstruction(p, ctx);
  else
    dispatchTracedInstruction(p, ctx);

  if (operation != nullptr && static_cast<int8_t>(operation->level) > p.switches.MachineLevel)
    p.diagnostics.add(MsgMachineLevel, 0);
}

uint32_t finishLine(AssemblerRun& run, Pass1& p) {
  Lexer& lexer = p.lexer;
  if (p.code() == TokBlank) lexer.scanToken();
  if (p.code() != TokEndOfLine && !p.endOfSource()) {
    p.warn(MsgUnnecessaryExpressions);
    while (p.code() != TokEndOfLine && !p.endOfSource()) lexer.scanToken();
  }
  flushLineDiagnostics(run, p);
  p.records.mark(p.lineRecord());
  uint32_t lines = 1;
  if (lexer.linesInStrings() != p.linesInStringsBefore) {
    lines += lexer.linesInStrings() - p.linesInStringsBefore;
    for (uint32_t k = 1; k < lines; ++k) p.records.mark(RecStringLine);
    p.linesInStringsBefore = lexer.linesInStrings();
  }
  p.prevListed = p.switches.listingOn;
  lexer.setColumnCounter(0);
  // The list is emptied before the next line's first token is read, so that a warning raised
  // by that token stays with its own line.
  p.diagnostics.clear();
  p.dataContinued = false;
  // Before the next line's first token, which may be its comment.
  if (p.trace != nullptr) [[unlikely]]
    traceLineEnd(p, lines - 1);
  if (p.code() == TokEndOfLine) lexer.scanToken();
  return lines;
}

}  // namespace asm180
