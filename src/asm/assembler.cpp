#include "asm/assembler.h"

#include <cstdio>
#include <memory>

#include "asm/assembler_state.h"
#include "asm/listing.h"
#include "asm/object_writer.h"
#include "codegen/directives.h"
#include "codegen/instructions.h"
#include "codegen/statement.h"
#include "driver/command.h"
#include "expr/expression_file.h"
#include "expr/pass_file.h"
#include "expr/records.h"
#include "lex/keywords.h"
#include "lex/lexer.h"

namespace asm180 {

namespace {

void setUpPass1(AssemblerState& st) {
  st.symbols.clear();
  loadKeywords(st.symbols);

  st.currentSegment = 0;
  st.lastSegmentNumber = 0;
  st.SegmentTable.fill(nullptr);
  st.multipleSegments = false;
  SymbolRecord* code = st.symbols.lookup(makeSymbolName(".CODE"), true);
  st.SegmentTable[0] = code;
  code->value = 0;
  code->segmentIndex = 0;
  code->segmentOrigin = 0;

  st.LocationCounter = 0;
  st.lineAddress = 0;
  st.lineCounter = 0;
  st.endAddress = 0;
  resetPassFile(st);
  resetExpressionFile(st);
  st.listing.lineOnPage = 0;
  st.pendingLabels.count = 0;
  st.diagnostics.count = 0;
  st.endOfSource = false;
  st.lineRecordTypeDefault = RecLineEnd;
  st.lineRecordType = RecLineEnd;
  st.prevListed = true;
  st.dataContinued = false;

  resetSourceReader(st);
  st.listingTitle.clear();
  readChar(st);
  st.columnCounter = 0;
}

void setUpPass2(AssemblerState& st) {
  driver::deriveOutputNames(st.options, st.names);
  buildPageHeading(st);
  st.listing.lineOnPage = 1;

  st.pass2Counter = 0;
  st.listingAddress = 0;
  st.errorCount = 0;
  st.diagnosticTotal = 0;
  st.currentSegment = 0;
  for (SymbolRecord* segment : st.SegmentTable)
    if (segment != nullptr) segment->value = 0;

  // Every output is started, and so its name checked, before any of them is written.
  st.options.listingOn = true;
  if (st.options.listingRequested) openListing(st);
  openObjectOutput(st);

  st.listing.listingFill = 0;
  st.activeSegmentBase = 0;
  st.valueShown = false;
  st.codeByteCount = 0;
  st.object.recordByteCount = 0;
  st.object.recordChecksum = 0;
  st.recordType = 0;

  resetSourceReader(st);
  writePageHeading(st);
  readChar(st);
}

void finishPass2(AssemblerState& st) {
  completeListing(st);
  st.options.listingOn = true;
  flushObjectRecord(st);
  removePassFile(st);
  removeExpressionFile(st);
  completeObjectOutput(st);
  if (st.follower != nullptr) st.follower->complete(objectFileNames(st));
  // Only now that every output is complete does any of them replace a file.
  commitListing(st);
  commitObjectOutput(st);
  if (st.follower != nullptr) st.follower->commit();
}

std::string errorCountLine(uint32_t diagnostics) {
  char text[48];
  std::snprintf(text, sizeof text, "%6u Errors detected", static_cast<unsigned>(diagnostics));
  return text;
}

std::string summary(uint32_t lines, uint32_t diagnostics) {
  char text[48];
  std::snprintf(text, sizeof text, "%06u lines assembled\n", static_cast<unsigned>(lines));
  return text + errorCountLine(diagnostics);
}

bool isOperatorWord(uint8_t code) {
  switch (code) {
    case TokMod:
    case TokAnd:
    case TokOr:
    case TokXor:
    case TokShl:
    case TokShr:
    case TokNot:
      return true;
    default:
      return false;
  }
}

}  // namespace

driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan) {
  linemap::LineMap map(&host.fs);
  Settings settings;
  report::Reporter reporter(host.console, settings, map);
  return runAssembler(host, options, names, runStamp, macroPhaseRan, reporter);
}

driver::AssemblerPhaseResult runAssembler(host::Host& host, driver::Options& options,
                                          driver::FileNames& names, const std::string& runStamp,
                                          bool macroPhaseRan, report::Reporter& reporter,
                                          ObjectFollower* follower) {
  // Some 40 KB of buffers: kept off the stack.
  auto state =
      std::make_unique<AssemblerState>(host, options, names, runStamp, macroPhaseRan, &reporter);
  AssemblerState& st = *state;
  st.follower = follower;
  const bool quiet = reporter.settings().quiet;

  if (!quiet) host.console.line("start assembly");
  st.reader.file = host.fs.openRead(names.assemblerInputName);
  if (!st.reader.file) host::throwIoError(names.assemblerInputName, host.fs.lastError());

  st.pass1Active = true;
  runPass1(st);
  st.pass1Active = false;

  if (!quiet) host.console.line("second pass");
  runPass2(st);

  // Quiet, a run shows its error count only after a diagnostic, and without the line count.
  if (!quiet)
    host.console.line(summary(st.lineCounter, st.diagnosticTotal));
  else if (reporter.shown() > 0)
    host.console.line(errorCountLine(st.diagnosticTotal));
  st.reader.file.reset();
  return driver::AssemblerPhaseResult{st.diagnosticTotal + (st.outputLost ? 1u : 0u)};
}

void runPass1(AssemblerState& st) {
  setUpPass1(st);
  nextToken(st);
  while (!st.endOfSource) {
    beginStatement(st);
    dispatchStatement(st);
    finishLine(st);
    ++st.lineCounter;
  }
  finishPassFilePass1(st);
  finishExpressionFilePass1(st);
}

void runPass2(AssemblerState& st) {
  setUpPass2(st);
  st.pass2Running = true;
  while (st.pass2Running) {
    st.recordType = readPassByte(st.passFile);
    handleRecord(st);
  }
  // A diagnostic that no line took (a listing that could not be opened, a disk that filled
  // up after the last line) is still reported and counted.
  if (st.diagnostics.count > 0) reportLineDiagnostics(st);
  listLineEnd(st);
  if (st.options.symbolTableListed) listSymbolTable(st);
  finishPass2(st);
}

void beginStatement(AssemblerState& st) {
  st.pendingLabels.count = 0;
  st.lineAddress = st.LocationCounter;
  st.lineRecordType = st.lineRecordTypeDefault;
  if (st.token.code == TokBlank) nextToken(st);
  while (st.token.code == TokLabel) {
    addPendingLabel(st);
    nextToken(st);
    if (st.token.code == TokBlank) nextToken(st);
  }
}

void dispatchStatement(AssemblerState& st) {
  StatementContext ctx;
  ctx.itemCount = -1;
  ctx.operation = st.token.symbol;
  SymbolRecord* operation = ctx.operation;

  // AND, OR and XOR written as words in the operation field are the mnemonics: their names with
  // dots from the fourth character on are the reserved words of the instructions.
  if (isOperatorWord(st.token.code) && st.token.nameLength != 0) {
    for (size_t i = 3; i < st.token.name.size(); ++i) st.token.name[i] = '.';
    lookupCurrentName(st);
  }

  st.statementOperation = operation;
  if (st.token.code >= kFirstInstructionCode)
    dispatchInstruction(st, ctx);
  else
    dispatchDirective(st, ctx);

  if (operation != nullptr && static_cast<int8_t>(operation->level) > st.options.MachineLevel)
    addDiagnostic(st, MsgMachineLevel, 0);
}

}  // namespace asm180
