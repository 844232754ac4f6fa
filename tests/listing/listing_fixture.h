// A pass-2 listing set-up without the passes: the pass-2 context of a run on a small source
// file in a fresh directory, so a test can call the listing functions the way the record
// handlers do and compare the exact listing text.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "asm/listing.h"
#include "asm/pass2.h"
#include "asm/run.h"
#include "host/guarded_file_system.h"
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
    st_ = std::make_unique<Pass2>(*run_, PassFile(host_.fs));
    st_->symbols.clear();
    st_->reader.file = host_.fs.openRead(names_.sourceName);
    st_->reader.rewind();
    st_->reader.take();
  }

  // Pass-2 set-up as the pass driver does it: heading text, files, first heading.
  void start() {
    buildPageHeading(*st_);
    if (run_->switches.listingRequested) openListing(*st_);
    writePageHeading(*st_);
  }

  // Pass-2 finish; returns the listing file ("" when none was written).
  std::string finish() {
    closeListing(*st_);
    return fileExists(listingName()) ? readFile(listingName()) : "";
  }

  std::string symbolFile() const {
    return fileExists(symbolFileName()) ? readFile(symbolFileName()) : "";
  }

  // The code field of the next listing line, as emitted code bytes leave it.
  void code(std::initializer_list<uint8_t> bytes) {
    st_->codeByteCount = 0;
    for (uint8_t b : bytes) st_->codeBytes[static_cast<size_t>(st_->codeByteCount++)] = b;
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
  std::unique_ptr<Pass2> st_;
};

}  // namespace asm180::test
