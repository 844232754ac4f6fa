#include "asm/assembler.h"

#include <cstdio>
#include <memory>

#include "asm/output_sink.h"
#include "asm/pass2.h"
#include "asm/run.h"
#include "settings/settings.h"

namespace asm180 {

namespace {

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

}  // namespace

AssemblerPhaseResult runAssembler(host::Host& host, const settings::Options& options,
                                  const settings::FileNames& names, const std::string& runStamp,
                                  bool macroPhaseRan, report::Reporter& reporter,
                                  std::span<OutputSink* const> outputs) {
  // Some 60 KB of buffers: kept off the stack.
  auto state =
      std::make_unique<AssemblerRun>(host, options, names, runStamp, macroPhaseRan, &reporter);
  AssemblerRun& st = *state;
  st.outputs = outputs;
  const bool quiet = reporter.settings().quiet;

  if (!quiet) host.console.line("start assembly");
  std::unique_ptr<host::File> input = host.fs.openRead(names.assemblerInputName);
  if (!input) host::throwIoError(names.assemblerInputName, host.fs.lastError());

  auto pass1 = std::make_unique<Pass1>(st.symbols, st.diagnostics, st.expressions, host.fs,
                                       st.switches, st.program);
  pass1->undocumented = reporter.settings().undocumented;
  TraceNeeds needs;
  for (const OutputSink* output : outputs) {
    const TraceNeeds more = output->needs();
    needs.statements |= more.statements;
    needs.uses |= more.uses;
    needs.comments |= more.comments;
    needs.timingMarks |= more.timingMarks;
  }
  if (needs.statements || needs.uses || needs.comments || needs.timingMarks) {
    st.trace = std::make_unique<SourceTrace>(st.lineCounter);
    pass1->trace = st.trace.get();
    if (needs.uses) pass1->parser.setUses(st.trace.get());
    if (needs.comments || needs.timingMarks) pass1->lexer.keepComments();
    if (needs.timingMarks) st.trace->keepTimingMarks();
  }
  if (reporter.gnu()) pass1->firstDefinitions = std::make_unique<FirstDefinitions>(st.lineCounter);
  pass1->lexer.reader().file = std::move(input);
  runPass1(st, *pass1);
  input = std::move(pass1->lexer.reader().file);

  if (!quiet) host.console.line("second pass");
  // Pass 1 goes before pass 2 comes, so that pass 2 can have its memory.
  auto stream = std::make_unique<PassFile>(std::move(pass1->records.file()));
  pass1.reset();
  auto pass2 = std::make_unique<Pass2>(st, std::move(*stream), input);
  stream.reset();
  runPass2(*pass2);

  // Quiet, a run shows its error count only after a diagnostic, and without the line count.
  if (!quiet)
    host.console.line(summary(st.lineCounter, pass2->diagnosticTotal));
  else if (reporter.shown() > 0)
    host.console.line(errorCountLine(pass2->diagnosticTotal));
  const OutputContext& outcome = pass2->context;
  for (const std::string& error : outcome.errors) reporter.unplaced(report::Severity::Error, error);
  input.reset();
  return AssemblerPhaseResult{pass2->diagnosticTotal + (outcome.outputLost ? 1u : 0u),
                              !outcome.errors.empty()};
}

}  // namespace asm180
