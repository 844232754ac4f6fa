// The listing file and the symbol file, written in pass 2.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"

namespace asm180 {

struct Pass2;

constexpr size_t kListingBufferSize = 8192;

struct ListingState {
  std::unique_ptr<host::OutputFile> file;
  std::unique_ptr<host::OutputFile> symbolFile;
  std::array<char, kListingBufferSize> listingBuffer{};
  size_t listingFill = 0;
  int16_t lineOnPage = 0;
  std::array<char, 6> lineNumberText{'0', '0', '0', '0', '0', '1'};
  std::array<char, 6> listedLineText{'0', '0', '0', '0', '0', '1'};
  // The same numbers without the wrap of six digits.
  uint32_t lineNumber = 1;
  uint32_t listedLine = 1;
  std::string pageHeading;
  std::string symbolBuffer;      // symbol file lines waiting to be written
  bool listingDiskFull = false;  // the last listing block was written short
  bool symbolDiskFull = false;   // the last symbol file block was written short
};

// Pass-2 set-up: "Title: " + title + run stamp, or empty without a title; line number 000001.
void buildPageHeading(Pass2& st);
void openListing(Pass2& st);
void listChar(Pass2& st, char c);
// The same as listChar for each of the characters.
void listChars(Pass2& st, const char* text, size_t count);
void listBlanks(Pass2& st, int count);
void listLineEnd(Pass2& st);
void newPage(Pass2& st);
void writePageHeading(Pass2& st);
void advanceLineNumber(Pass2& st);
void listLineNumber(Pass2& st);
void listFullLine(Pass2& st);
void listCodeOnlyLine(Pass2& st);
void listSourceOnlyLine(Pass2& st);
void skipSourceLine(Pass2& st);
void copySourceLine(Pass2& st);
void listSymbolTable(Pass2& st);
// completeListing writes out and closes the listing and the symbol file; commitListing, once
// every output of the run is complete, gives them their names; closeListing does both.
void completeListing(Pass2& st);
void commitListing(Pass2& st);
void closeListing(Pass2& st);

}  // namespace asm180
