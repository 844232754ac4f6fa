// The context of pass 2 and its record loop: the records replayed in order, the object file
// and the listing written from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/listing.h"
#include "asm/object_writer.h"
#include "asm/output_sink.h"
#include "asm/run.h"
#include "asm/trace_files.h"
#include "lex/source_reader.h"
#include "pass/record_reader.h"

namespace asm180 {

// The code bytes a listing line shows.
constexpr size_t kCodeFieldBytes = 8;

struct Pass2 {
  // The record stream that pass 1 wrote becomes the reader's.
  Pass2(AssemblerRun& run, PassFile&& stream)
      : host(run.host),
        switches(run.switches),
        names(run.names),
        runStamp(run.runStamp),
        reporter(run.reporter),
        settings(run.reporter != nullptr ? &run.reporter->settings() : nullptr),
        follower(run.follower),
        sink(run.sink),
        trace(run.trace.get()),
        symbols(run.symbols),
        diagnostics(run.diagnostics),
        program(run.program),
        records(std::move(stream), run.expressions, run.diagnostics) {}
  Pass2(const Pass2&) = delete;
  Pass2& operator=(const Pass2&) = delete;

  host::Host& host;
  settings::Options& switches;
  settings::FileNames& names;
  const std::string& runStamp;
  report::Reporter* reporter;  // none: the classic console
  const Settings* settings;    // the reporter's, of the options of the run; or none
  ObjectFollower* follower;    // outputs committed with the object files, or none
  OutputSink* sink;            // an output that pass 2 drives, or none
  const SourceTrace* trace;    // pass 1's notes for --sld and --xref, or none
  SymbolTable& symbols;
  LineDiagnostics& diagnostics;
  Program& program;
  RecordReader records;
  SourceReader reader;  // the source again, copied into the listing
  ListingState listing;
  ObjectWriter object;
  TraceFiles traceFiles;

  bool pass2Running = false;
  uint16_t pass2Counter = 0;    // the location counter as replayed
  uint16_t listingAddress = 0;  // address shown on the next listing line
  uint16_t activeSegmentBase = 0;
  bool valueShown = false;  // the next listing line shows shownValue instead
  uint16_t shownValue = 0;
  // The code field of the next listing line: kCodeFieldBytes, and room after them for a piece
  // of code copied whole.
  std::array<uint8_t, kCodeFieldBytes + kMaxCodePiece> codeBytes{};
  int16_t codeByteCount = 0;
  // The source line a record consumed last was listed: the lines inside its strings follow
  // it.
  bool lineListed = false;
  int16_t errorCount = 0;        // " Errors detected", 16-bit as the summary shows it
  uint32_t diagnosticTotal = 0;  // the same count without wrapping, for the exit status
  bool outputLost = false;       // part of the listing or symbol file was lost on a full disk
  // What the outputs of the options found wrong, for "asm180: error: " after the summary.
  std::vector<std::string> outputErrors;
};

// Set-up, the record loop, the symbol table at the end of the listing, and the finish.
void runPass2(Pass2& st);
// One record, whose type byte has just been read.
void handleRecord(Pass2& st, uint8_t type);
// Code bytes to the listing's code field and the object file: a piece of at most
// kMaxCodePiece, in room for kMaxCodePiece.
void emitCode(Pass2& st, const uint8_t* code, size_t count);

}  // namespace asm180
