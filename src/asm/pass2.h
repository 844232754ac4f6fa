// The context of pass 2 and its record loop: the records replayed in order, the location
// counter and the segments kept, each line's diagnostics counted and shown, and the outputs of
// the run driven through one interface.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "asm/output_sink.h"
#include "asm/run.h"
#include "pass/record_reader.h"

namespace asm180 {

// Code is handed to the outputs in blocks of about this many bytes.
constexpr size_t kCodeBlockBytes = 2048;

struct Pass2 {
  // The record stream that pass 1 wrote becomes the reader's; `input` is the assembler's
  // input, which the listing reads again.
  Pass2(AssemblerRun& run, PassFile&& stream, std::unique_ptr<host::File>& input)
      : host(run.host),
        switches(run.switches),
        names(run.names),
        reporter(run.reporter),
        symbols(run.symbols),
        diagnostics(run.diagnostics),
        program(run.program),
        records(std::move(stream), run.expressions, run.diagnostics),
        outputs(run.outputs),
        context{run.host,        run.switches,
                run.names,       run.runStamp,
                run.program,     run.symbols,
                run.trace.get(), run.reporter != nullptr ? &run.reporter->map() : nullptr,
                run.diagnostics, input} {}
  Pass2(const Pass2&) = delete;
  Pass2& operator=(const Pass2&) = delete;

  host::Host& host;
  settings::Options& switches;
  settings::FileNames& names;
  report::Reporter* reporter;
  SymbolTable& symbols;
  LineDiagnostics& diagnostics;
  Program& program;
  RecordReader records;
  std::span<OutputSink* const> outputs;
  std::vector<OutputSink*> codeOutputs;  // those that take the code
  std::vector<OutputSink*> lineOutputs;  // those that take the lines
  OutputContext context;

  bool pass2Running = false;
  uint16_t pass2Counter = 0;    // the location counter as replayed
  uint16_t listingAddress = 0;  // where the next line begins, as its address field shows it
  uint16_t activeSegmentBase = 0;
  bool valueShown = false;  // the next line's address field shows shownValue instead
  uint16_t shownValue = 0;
  InputLine line;         // the line being replayed: its code so far, and the last number given
  uint32_t nextLine = 1;  // the number of the next source line
  // The source line a record consumed last was shown: the lines inside its strings follow it.
  bool lineListed = false;
  // The code not yet handed to the outputs, from codeAddress on, and room after it for a
  // piece copied whole.
  std::array<uint8_t, kCodeBlockBytes + kMaxCodePiece> codeBlock{};
  size_t codeFill = 0;
  uint16_t codeAddress = 0;
  int16_t errorCount = 0;        // " Errors detected", 16-bit as the summary shows it
  uint32_t diagnosticTotal = 0;  // the same count without wrapping, for the exit status
};

// Set-up, the record loop, the end and the finish of every output.
void runPass2(Pass2& st);
// One record, whose type byte has just been read.
void handleRecord(Pass2& st, uint8_t type);
// Code bytes to the line and to the outputs: a piece of at most kMaxCodePiece, in room for
// kMaxCodePiece.
void emitCode(Pass2& st, const uint8_t* code, size_t count);
// The code collected so far goes to the outputs that take it.
void handOverCode(Pass2& st);

}  // namespace asm180
