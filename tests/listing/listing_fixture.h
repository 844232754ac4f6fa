// A pass-2 listing set-up without the passes: the pass-2 context of a run on a small source
// file in a fresh directory, with the listing and the symbol file as its outputs, so a test can
// end lines the way the record handlers do and compare the exact listing text.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "asm/pass2.h"
#include "asm/run.h"
#include "host/guarded_file_system.h"
#include "outputs/listing.h"
#include "pass/records.h"
#include "test_support.h"

namespace asm180::test {

// Listing lines, each ended with CR LF as the listing ends them.
inline std::string lines(std::initializer_list<std::string> text) {
  std::string all;
  for (const std::string& line : text) all += line + "\r\n";
  return all;
}

// A code field: the hexadecimal digits in sixteen places.
inline std::string code(const std::string& hex) {
  return hex + std::string(hex.size() < 16 ? 16 - hex.size() : 0, ' ');
}

// n blanks.
inline std::string blanks(size_t n) {
  return std::string(n, ' ');
}

// The prefix of a source-only line: its number, and blanks up to the source.
inline std::string numbered(int line) {
  std::string number = std::to_string(line);
  return std::string(6 - number.size(), '0') + number + blanks(23);
}

class ListingRun {
 public:
  static inline const std::string kStamp =
      " File: PROG.ASM Created: 12/01/1990 14:05:09 Assembled: 12/22/2026  9:05:07";

  explicit ListingRun(const std::string& source) {
    writeFile(dir_.file("PROG.ASM"), source);
    names_.sourceName = dir_.file("PROG.ASM");
    names_.listingName = dir_.file("PROG.LST");
    names_.symbolFileName = dir_.file("PROG.sym");
    guard_.noteSource(names_.sourceName);
    run_ = std::make_unique<AssemblerRun>(guardedHost_, options_, names_, kStamp, false);
    st_ = std::make_unique<Pass2>(*run_, PassFile(host_.fs), input_);
    st_->symbols.clear();
  }

  // Pass-2 set-up as the pass driver does it: heading text, files, first heading.
  void start() {
    input_ = host_.fs.openRead(names_.sourceName);
    for (OutputSink* output : outputs_)
      if (output->start(st_->context).lines) st_->lineOutputs.push_back(output);
    for (OutputSink* output : outputs_) output->begin();
  }

  // The end of a line, as the record of that type ends it.
  void line(uint8_t record) { handleRecord(*st_, record); }
  void fullLine() { line(RecLineEnd); }
  void codeOnlyLine() { line(RecListCont); }
  void skippedLine() { line(RecLineHidden); }
  // A line of a string of a listed statement.
  void sourceOnlyLine() {
    st_->lineListed = true;
    line(RecStringLine);
  }
  void eject() { line(RecEject); }
  // The symbol table, as the listing ends with it and the symbol file is made from it.
  void symbolTable() {
    listing_.listSymbolTable();
    symbolFile_.end();
  }

  // Pass-2 finish; returns the listing file ("" when none was written).
  std::string finish() {
    for (OutputSink* output : outputs_) output->complete();
    for (OutputSink* output : outputs_) output->commit();
    return fileExists(listingName()) ? readFile(listingName()) : "";
  }

  std::string symbolFile() const {
    return fileExists(symbolFileName()) ? readFile(symbolFileName()) : "";
  }

  // The code field of the next listing line, as emitted code bytes leave it.
  void code(std::initializer_list<uint8_t> bytes) {
    st_->line.codeCount = 0;
    for (uint8_t b : bytes) st_->line.code[st_->line.codeCount++] = b;
  }

  // A user symbol as pass 1 leaves it.
  SymbolRecord& define(const std::string& name, uint16_t value, bool label = true) {
    SymbolRecord* r = st_->symbols.lookup(makeSymbolName(name), true);
    r->code = SymbolCode::Symbol;
    r->defined = true;
    r->valueKnown = true;
    r->redefinable = false;
    r->value = value;
    r->inSymbolFile = label;
    return *r;
  }

  Pass2& st() { return *st_; }
  const ListingFile& listing() const { return listing_; }
  // The run's switches and names, which the listing reads.
  settings::Options& options() { return run_->switches; }
  settings::FileNames& names() { return run_->names; }
  FaultyFileSystem& fs() { return host_.fs; }
  std::string console() const { return host_.console.out; }
  const std::string& listingName() const { return run_->names.listingName; }
  const std::string& symbolFileName() const { return run_->names.symbolFileName; }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  TestHost host_;
  // The file system as a run's assembler sees it: no output may replace the source.
  host::GuardedFileSystem guard_{host_.fs};
  host::Host guardedHost_{host_.console, guard_, host_.clock};
  settings::Options options_;
  settings::FileNames names_;
  std::unique_ptr<AssemblerRun> run_;
  std::unique_ptr<host::File> input_;
  std::unique_ptr<Pass2> st_;
  SymbolFile symbolFile_;
  ListingFile listing_;
  OutputSink* const outputs_[2] = {&symbolFile_, &listing_};
};

}  // namespace asm180::test
