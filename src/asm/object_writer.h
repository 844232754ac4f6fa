// Intel HEX and Motorola S-record output, in one file or one file per segment.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/host.h"

namespace asm180 {

struct Pass2;
struct SymbolRecord;

struct ObjectWriter {
  std::array<uint8_t, 16> recordBytes{};
  int16_t recordByteCount = 0;
  uint16_t recordAddress = 0;
  uint16_t recordChecksum = 0;
  bool perSegment = false;           // one file per segment
  std::unique_ptr<host::File> file;  // the current object file
  // Records are collected here and written in blocks, never a record in pieces.
  std::string buffer;
  std::string fileName;  // name of the current object file
};

// The segment file of a segment name: CODE.SEG for ".CODE".
std::string segmentFileName(const SymbolRecord& segment);

void openObjectOutput(Pass2& st);
// Called before pass2Counter advances: the byte goes to activeSegmentBase + pass2Counter.
void addObjectByte(Pass2& st, uint8_t byte);
void flushObjectRecord(Pass2& st);
void switchObjectSegment(Pass2& st, uint16_t segment);
void closeObjectOutput(Pass2& st);

}  // namespace asm180
