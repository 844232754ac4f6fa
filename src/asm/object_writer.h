// Intel HEX and Motorola S-record output, in one file or one file per segment.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm/binary_image.h"
#include "host/host.h"
#include "pass/records.h"

namespace asm180 {

struct Pass2;
struct SymbolRecord;

// The data bytes of one record at most.
constexpr size_t kRecordBytes = 16;

struct ObjectWriter {
  // The record being built, and room after it for a piece of code copied whole.
  std::array<uint8_t, kRecordBytes + kMaxCodePiece> recordBytes{};
  int16_t recordByteCount = 0;
  uint16_t recordAddress = 0;
  uint16_t recordChecksum = 0;
  bool perSegment = false;  // one file per segment
  // Every object file of the run, by name, in the order they were made: segments whose
  // names give the same file share it.
  std::map<std::string, std::unique_ptr<host::OutputFile>> files;
  std::vector<host::OutputFile*> fileOrder;
  host::OutputFile* file = nullptr;  // the current object file
  // With --bin, the image of each object file, by its name, and the current file's.
  std::map<std::string, std::unique_ptr<BinaryImage>> images;
  BinaryImage* image = nullptr;
  // Records are collected here and written in blocks, never a record in pieces.
  std::string buffer;
};

// The segment file of a segment name: CODE.SEG for ".CODE".
std::string segmentFileName(const SymbolRecord& segment);

void openObjectOutput(Pass2& st);
// Called before pass2Counter advances: the byte goes to activeSegmentBase + pass2Counter.
void addObjectByte(Pass2& st, uint8_t byte);
// A piece of code at consecutive addresses from `address` (activeSegmentBase plus the
// counter before it advanced): at most kMaxCodePiece bytes, in room for kMaxCodePiece.
void addObjectCode(Pass2& st, const uint8_t* code, size_t count, uint16_t address);
void flushObjectRecord(Pass2& st);
void switchObjectSegment(Pass2& st, uint16_t segment);
// completeObjectOutput writes the end records and closes the files; commitObjectOutput, once
// every output of the run is complete, gives them their names; closeObjectOutput does both.
void completeObjectOutput(Pass2& st);
void commitObjectOutput(Pass2& st);
// The names of the object files made, in order, until they are committed.
std::vector<std::string> objectFileNames(const Pass2& st);
void closeObjectOutput(Pass2& st);

}  // namespace asm180
