// The object file, in one of its formats (Intel HEX, Motorola S-records), in one file or in
// one file per segment.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm/output_sink.h"
#include "host/host.h"

namespace asm180 {

// The data bytes of one record at most.
constexpr size_t kRecordBytes = 16;
// The longest line a record takes, its line end included.
constexpr size_t kRecordLineMax = 2 + 2 * (1 + 2 + 1 + kRecordBytes + 1) + 2;

// A format of the object file: writes into `line` the data record of `count` bytes from
// `address` on or, with `end`, the end record with the start address, and gives its length.
using RecordFormat = size_t (*)(char* line, bool end, uint16_t address, const uint8_t* bytes,
                                uint8_t count);
size_t intelHexRecord(char* line, bool end, uint16_t address, const uint8_t* bytes, uint8_t count);
size_t motorolaRecord(char* line, bool end, uint16_t address, const uint8_t* bytes, uint8_t count);

// The segment file of a segment name: CODE.SEG for ".CODE".
std::string segmentFileName(const SymbolRecord& segment);
// Whether each segment has an object file of its own: -O in a program with segments.
bool perSegmentFiles(const OutputContext& context);

class ObjectFile : public OutputSink {
 public:
  OutputTakes start(OutputContext& context) override;
  void begin() override;
  void code(uint16_t address, const uint8_t* bytes, size_t count) override;
  void counterMoved() override { flushRecord(); }
  void segmentSwitched(uint8_t number) override;
  void complete() override;
  void commit() override;

 private:
  void selectFile(const std::string& name);
  void writeBuffer();
  void writeRecord(bool end);
  void flushRecord();

  OutputContext* context_ = nullptr;
  RecordFormat format_ = nullptr;
  // The record being built.
  std::array<uint8_t, kRecordBytes> recordBytes_{};
  size_t recordByteCount_ = 0;
  uint16_t recordAddress_ = 0;
  bool perSegment_ = false;
  // Every object file of the run, by name, in the order they were made: segments whose
  // names give the same file share it.
  std::map<std::string, std::unique_ptr<host::OutputFile>> files_;
  std::vector<host::OutputFile*> fileOrder_;
  host::OutputFile* file_ = nullptr;  // the current object file
  // Records are collected here and written in blocks, never a record in pieces.
  std::string buffer_;
};

}  // namespace asm180
