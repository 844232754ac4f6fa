#include "outputs/object_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "lex/symbol_table.h"

namespace asm180 {

namespace {

// The formats by the number the A switch gives them (settings::Options::objectFormat).
constexpr RecordFormat kObjectFormats[] = {
    intelHexRecord,  // 0, +AI
    motorolaRecord,  // 1, +AM
};

// Records are collected up to this size before they are written. No rule fixes it; larger
// blocks save a few system calls but raise the peak memory of every run by more than they
// save in time.
constexpr size_t kObjectBlockSize = 8192;

}  // namespace

std::string segmentFileName(const SymbolRecord& segment) {
  std::string name;
  for (char c : segment.name) {
    if (c == ' ') break;
    name += c;
  }
  name += ".SEG";
  return name.substr(name.find_first_not_of('.'));
}

bool perSegmentFiles(const OutputContext& context) {
  return context.program.segments.multipleSegments && !context.switches.singleObjectFile;
}

void ObjectFile::writeBuffer() {
  if (buffer_.empty() || !file_) return;
  size_t written = file_->write(buffer_.data(), buffer_.size());
  // A short write means the medium is full; the object file would be cut off.
  if (written < buffer_.size()) host::throwIoError(file_->name(), file_->lastWriteError());
  buffer_.clear();
}

// Makes the current object file the one of this name, starting it when it is new.
void ObjectFile::selectFile(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) {
    std::unique_ptr<host::OutputFile> file = context_->host.fs.startOutput(name);
    fileOrder_.push_back(file.get());
    it = files_.emplace(name, std::move(file)).first;
  }
  file_ = it->second.get();
}

// A data record of the collected bytes, or (end) the end record with the start address. Bytes
// that run on past 0FFFFH are not in it: they stay collected as the next record, at 0000H.
void ObjectFile::writeRecord(bool end) {
  auto count = static_cast<uint8_t>(end ? 0 : recordByteCount_);
  const uint16_t address = end ? context_->program.endAddress : recordAddress_;
  // Readers put a record's bytes at consecutive addresses above 0FFFFH, not at 0000H where the
  // program and its listing have them.
  const auto beyond = static_cast<int>(address + count - 0x10000);
  if (beyond > 0) [[unlikely]]
    count = static_cast<uint8_t>(count - beyond);
  char line[kRecordLineMax];
  buffer_.append(line, format_(line, end, address, recordBytes_.data(), count));
  recordByteCount_ = 0;
  if (beyond > 0) [[unlikely]] {
    std::memmove(recordBytes_.data(), recordBytes_.data() + count, static_cast<size_t>(beyond));
    recordByteCount_ = static_cast<size_t>(beyond);
    recordAddress_ = 0;
  }
  if (buffer_.size() >= kObjectBlockSize) writeBuffer();
}

void ObjectFile::flushRecord() {
  // Twice for a record that crosses 0FFFFH.
  while (recordByteCount_ > 0) writeRecord(false);
}

OutputTakes ObjectFile::start(OutputContext& context) {
  context_ = &context;
  const uint16_t format = context.switches.objectFormat;
  format_ = kObjectFormats[format < std::size(kObjectFormats) ? format : 0];
  recordByteCount_ = 0;
  buffer_.clear();
  buffer_.reserve(kObjectBlockSize + kRecordLineMax);
  perSegment_ = perSegmentFiles(context);
  // The build named one object file; the source's switches cannot make it several.
  if (perSegment_ && !context.names.objectNameGiven.empty())
    throw host::FatalError(
        ".COMMAND -O asks for one file per segment, but --output names one "
        "object file, " +
        context.names.objectNameGiven);
  if (!perSegment_) {
    selectFile(context.names.objectName);
  } else {
    // Every segment file is started (and its name checked) before any is written. Two
    // segments whose names give the same file (.CODE and CODE) share it rather than empty
    // each other's code.
    for (SymbolRecord* segment : context.program.segments.SegmentTable)
      if (segment != nullptr) selectFile(segmentFileName(*segment));
  }
  return OutputTakes{.code = true, .lines = false};
}

void ObjectFile::begin() {
  if (!perSegment_) return;
  // Each segment file begins with an empty line.
  for (host::OutputFile* file : fileOrder_) {
    file_ = file;
    buffer_ = "\r\n";
    writeBuffer();
  }
  const Segments& segments = context_->program.segments;
  if (segments.SegmentTable[0] != nullptr) selectFile(segmentFileName(*segments.SegmentTable[0]));
}

void ObjectFile::code(uint16_t address, const uint8_t* bytes, size_t count) {
  // A record is written once the byte after it comes, or the counter moves.
  while (count > 0) {
    if (recordByteCount_ == kRecordBytes) writeRecord(false);
    if (recordByteCount_ == 0) recordAddress_ = address;
    const size_t n = std::min(count, kRecordBytes - recordByteCount_);
    std::memcpy(recordBytes_.data() + recordByteCount_, bytes, n);
    recordByteCount_ += n;
    bytes += n;
    count -= n;
    address = static_cast<uint16_t>(address + n);
  }
}

void ObjectFile::segmentSwitched(uint8_t number) {
  flushRecord();
  if (!perSegment_) return;
  const SymbolRecord* record = context_->program.segments.SegmentTable[number];
  if (record == nullptr) return;
  std::string name = segmentFileName(*record);
  auto it = files_.find(name);
  if (it != files_.end() && it->second.get() == file_) return;
  writeBuffer();
  selectFile(name);
}

void ObjectFile::complete() {
  flushRecord();
  if (!perSegment_) {
    if (file_) writeRecord(true);
  } else {
    writeBuffer();
    for (host::OutputFile* file : fileOrder_) {
      file_ = file;
      writeRecord(true);
      writeBuffer();
    }
  }
  writeBuffer();
  for (host::OutputFile* file : fileOrder_) {
    file->close();
    context_->objectFiles.push_back(file->name());
  }
  file_ = nullptr;
}

void ObjectFile::commit() {
  for (host::OutputFile* file : fileOrder_) file->commit();
  fileOrder_.clear();
  files_.clear();
}

}  // namespace asm180
