// Intel HEX and Motorola S-record output, in one file or one file per segment.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace asm180 {

struct AssemblerState;
struct SymbolRecord;

struct ObjectWriter {
  std::array<uint8_t, 16> recordBytes{};
  int16_t recordByteCount = 0;
  uint16_t recordAddress = 0;
  uint16_t recordChecksum = 0;
  bool perSegment = false;  // one file per segment
  // Every object file of the run, by name, in the order they were made: segments whose
  // names give the same file share it.
  std::map<std::string, std::unique_ptr<host::OutputFile>> files;
  std::vector<host::OutputFile*> fileOrder;
  host::OutputFile* file = nullptr;  // the current object file
  // Records are collected here and written in blocks, never a record in pieces.
  std::string buffer;
  // Set in pass 1 by an .END whose address is known only in pass 2: its line shows the value,
  // and the end record takes it from there.
  bool endAddressDeferred = false;
};

// The segment file of a segment name: CODE.SEG for ".CODE".
std::string segmentFileName(const SymbolRecord& segment);

void openObjectOutput(AssemblerState& st);
// Called before pass2Counter advances: the byte goes to activeSegmentBase + pass2Counter.
void addObjectByte(AssemblerState& st, uint8_t byte);
void flushObjectRecord(AssemblerState& st);
void switchObjectSegment(AssemblerState& st, uint16_t segment);
// completeObjectOutput writes the end records and closes the files; commitObjectOutput, once
// every output of the run is complete, gives them their names; closeObjectOutput does both.
void completeObjectOutput(AssemblerState& st);
void commitObjectOutput(AssemblerState& st);
// The names of the object files made, in order, until they are committed.
std::vector<std::string> objectFileNames(const AssemblerState& st);
void closeObjectOutput(AssemblerState& st);

}  // namespace asm180
