// The state of one assembler run, shared by both passes and every subsystem of the assembler.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/listing.h"
#include "asm/object_writer.h"
#include "driver/options.h"
#include "expr/expression_file.h"
#include "expr/pass_file.h"
#include "host/host.h"
#include "lex/lexer.h"
#include "lex/symbol_table.h"
#include "report/report.h"

namespace asm180 {

class ObjectFollower;

struct AssemblerState {
  AssemblerState(host::Host& h, driver::Options& o, driver::FileNames& n, std::string stamp,
                 bool macroRan, report::Reporter* r = nullptr)
      : host(h),
        options(o),
        names(n),
        runStamp(std::move(stamp)),
        macroPhaseRan(macroRan),
        reporter(r) {}

  host::Host& host;
  driver::Options& options;
  driver::FileNames& names;
  std::string runStamp;
  bool macroPhaseRan;
  report::Reporter* reporter;  // none: the classic console
  // Outputs committed with the object files, or none.
  ObjectFollower* follower = nullptr;
  // The operation of the statement last dispatched in pass 1, for the hint of its diagnostics.
  const SymbolRecord* statementOperation = nullptr;

  bool endOfSource = false;
  bool pass1Active = false;
  int16_t errorCount = 0;
  uint32_t diagnosticTotal = 0;  // the same count without wrapping, for the exit status
  bool outputLost = false;  // part of the listing or symbol file was lost on a full disk
  uint32_t lineCounter = 0;
  uint8_t columnCounter = 0;
  LineDiagnostics diagnostics;

  std::array<SymbolRecord*, 256> SegmentTable{};
  uint16_t currentSegment = 0;
  uint16_t lastSegmentNumber = 0;
  bool multipleSegments = false;
  uint16_t endAddress = 0;
  uint8_t lineRecordTypeDefault = 20;
  uint8_t lineRecordType = 20;

  SourceReader reader;
  Token token;
  SymbolTable symbols;
  PassFile passFile;
  ExpressionFile expressionFile;
  std::string listingTitle;  // set by .TITLE in pass 1

  // Pass 1.
  uint16_t LocationCounter = 0;
  uint16_t lineAddress = 0;
  PendingLabels pendingLabels;
  bool prevListed = true;
  bool dataContinued = false;

  // Pass 2.
  uint8_t recordType = 0;
  bool pass2Running = false;
  uint16_t pass2Counter = 0;
  uint16_t listingAddress = 0;
  uint16_t activeSegmentBase = 0;
  bool valueShown = false;
  uint16_t shownValue = 0;
  std::array<uint8_t, 8> codeBytes{};
  int16_t codeByteCount = 0;
  ListingState listing;
  ObjectWriter object;

  std::vector<ParseStep> parseSteps;  // the expression parser's stack, reused
};

}  // namespace asm180
