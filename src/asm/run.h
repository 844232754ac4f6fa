// The state of one assembler run, from the start of pass 1 to the summary: what both passes
// share, and the statement loop of pass 1.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codegen/pass1.h"
#include "codegen/source_trace.h"
#include "expr/expression_file.h"
#include "host/host.h"
#include "lex/line_diagnostics.h"
#include "lex/symbol_table.h"
#include "report/report.h"
#include "settings/options.h"

namespace asm180 {

class OutputSink;

struct AssemblerRun {
  AssemblerRun(host::Host& h, const settings::Options& settings, const settings::FileNames& n,
               std::string stamp, bool macroRan, report::Reporter* r = nullptr)
      : host(h),
        switches(settings),
        names(n),
        runStamp(std::move(stamp)),
        macroPhaseRan(macroRan),
        reporter(r),
        expressions(symbols, diagnostics, h.fs) {}
  AssemblerRun(const AssemblerRun&) = delete;
  AssemblerRun& operator=(const AssemblerRun&) = delete;

  host::Host& host;
  // The switches of the run: the settings it was given, as the source's .COMMAND lines
  // change them.
  settings::Options switches;
  // The names it was given; pass 2 derives the output names here.
  settings::FileNames names;
  std::string runStamp;
  bool macroPhaseRan;
  report::Reporter* reporter;  // none: the classic console
  std::span<OutputSink* const> outputs;  // what pass 2 drives: none writes nothing
  std::unique_ptr<SourceTrace> trace;    // what pass 1 notes for the outputs, or none

  LineDiagnostics diagnostics;  // of the current line, in either pass
  SymbolTable symbols;
  ExpressionFile expressions;
  Program program;
  uint32_t lineCounter = 0;  // source lines pass 1 completed
};

// Pass 1 over the input attached to the lexer: every statement, then the end of the stream.
void runPass1(AssemblerRun& run, Pass1& p);
// The per-statement steps of pass 1.
void beginStatement(Pass1& p);
void dispatchStatement(Pass1& p);
// The end of each statement: surplus tokens, diagnostics, the line-end record, and one more
// record for each further source line that the statement's strings ran over. Gives the
// number of source lines the statement took.
uint32_t finishLine(AssemblerRun& run, Pass1& p);

}  // namespace asm180
