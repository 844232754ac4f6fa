// The listing file and the symbol file, written in pass 2.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"

namespace asm180 {

struct AssemblerState;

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
void buildPageHeading(AssemblerState& st);
void openListing(AssemblerState& st);
void listChar(AssemblerState& st, char c);
// The same as listChar for each of the characters.
void listChars(AssemblerState& st, const char* text, size_t count);
void listBlanks(AssemblerState& st, int count);
void listLineEnd(AssemblerState& st);
void newPage(AssemblerState& st);
void writePageHeading(AssemblerState& st);
void advanceLineNumber(AssemblerState& st);
void listLineNumber(AssemblerState& st);
void listFullLine(AssemblerState& st);
void listCodeOnlyLine(AssemblerState& st);
void listSourceOnlyLine(AssemblerState& st);
void skipSourceLine(AssemblerState& st);
void copySourceLine(AssemblerState& st);
void listSymbolTable(AssemblerState& st);
// completeListing writes out and closes the listing and the symbol file; commitListing, once
// every output of the run is complete, gives them their names; closeListing does both.
void completeListing(AssemblerState& st);
void commitListing(AssemblerState& st);
void closeListing(AssemblerState& st);

}  // namespace asm180
