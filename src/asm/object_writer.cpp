#include "asm/object_writer.h"

#include <cerrno>
#include <set>

#include "asm/pass2.h"
#include "lex/symbol_table.h"
#include "pass/records.h"

namespace asm180 {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Records are collected up to this size before they are written.
constexpr size_t kObjectBlockSize = 8192;

bool perSegmentMode(const Pass2& st) {
  return st.program.segments.multipleSegments && !st.switches.singleObjectFile;
}

void writeBuffer(Pass2& st) {
  ObjectWriter& ow = st.object;
  if (ow.buffer.empty() || !ow.file) return;
  size_t written = ow.file->write(ow.buffer.data(), ow.buffer.size());
  // A short write means the medium is full; the object file would be cut off.
  if (written < ow.buffer.size()) host::throwIoError(ow.fileName, ENOSPC);
  ow.buffer.clear();
}

void closeFile(Pass2& st) {
  ObjectWriter& ow = st.object;
  writeBuffer(st);
  if (ow.file) ow.file->close();
  ow.file.reset();
}

void openFile(Pass2& st, const std::string& name, bool append) {
  ObjectWriter& ow = st.object;
  if (!append) host::guardOutput(st.host.fs, name, st.names.sourceName);
  ow.file = append ? st.host.fs.openAppend(name) : st.host.fs.create(name);
  if (!ow.file) host::throwIoError(name, st.host.fs.lastError());
  ow.fileName = name;
}

// A data record of the collected bytes, or (end) the end record with endAddress.
void writeRecord(Pass2& st, bool end) {
  ObjectWriter& ow = st.object;
  const auto count = static_cast<uint8_t>(end ? 0 : ow.recordByteCount);
  const uint16_t address = end ? st.program.endAddress : ow.recordAddress;
  // The record is made in a local line and appended whole.
  char line[2 + 2 * (1 + 2 + 1 + 16 + 1) + 2];
  size_t n = 0;
  // Summed in a local: the stores into the line would make a member be read back each time.
  uint16_t checksum = 0;
  auto hex = [&](uint8_t b) {
    line[n++] = kHexDigits[b >> 4];
    line[n++] = kHexDigits[b & 0x0F];
  };
  auto put = [&](uint8_t b) {
    hex(b);
    checksum = static_cast<uint16_t>(checksum + b);
  };
  const bool motorola = st.switches.objectFormat == 1;
  if (motorola) {
    line[n++] = 'S';
    line[n++] = end ? '9' : '1';
    put(static_cast<uint8_t>(count + 3));
  } else {
    line[n++] = ':';
    put(count);
  }
  put(highByte(address));
  put(lowByte(address));
  if (!motorola) put(end ? 1 : 0);
  for (uint8_t i = 0; i < count; ++i) put(ow.recordBytes[i]);
  const auto low = static_cast<uint8_t>(checksum);
  hex(motorola ? static_cast<uint8_t>(~low) : static_cast<uint8_t>(-low));
  line[n++] = '\r';
  line[n++] = '\n';
  std::string& out = ow.buffer;
  out.append(line, n);
  ow.recordByteCount = 0;
  ow.recordChecksum = 0;
  if (out.size() >= kObjectBlockSize) writeBuffer(st);
}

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

void openObjectOutput(Pass2& st) {
  ObjectWriter& ow = st.object;
  ow.recordByteCount = 0;
  ow.recordChecksum = 0;
  ow.buffer.clear();
  ow.buffer.reserve(kObjectBlockSize + 64);
  ow.perSegment = perSegmentMode(st);
  if (!ow.perSegment) {
    openFile(st, st.names.objectName, false);
    return;
  }
  // Each file begins with an empty line. Two segments whose names give the same file
  // (.CODE and CODE) share it rather than empty each other's code.
  std::set<std::string> created;
  for (SymbolRecord* segment : st.program.segments.SegmentTable) {
    if (segment == nullptr) continue;
    std::string name = segmentFileName(*segment);
    if (!created.insert(name).second) continue;
    openFile(st, name, false);
    ow.buffer = "\r\n";
    closeFile(st);
  }
  if (st.program.segments.SegmentTable[0] != nullptr)
    openFile(st, segmentFileName(*st.program.segments.SegmentTable[0]), true);
}

void addObjectByte(Pass2& st, uint8_t byte) {
  ObjectWriter& ow = st.object;
  if (ow.recordByteCount >= static_cast<int16_t>(ow.recordBytes.size())) writeRecord(st, false);
  if (ow.recordByteCount == 0)
    ow.recordAddress = static_cast<uint16_t>(st.activeSegmentBase + st.pass2Counter);
  ow.recordBytes[static_cast<size_t>(ow.recordByteCount++)] = byte;
}

void flushObjectRecord(Pass2& st) {
  if (st.object.recordByteCount > 0) writeRecord(st, false);
}

void switchObjectSegment(Pass2& st, uint16_t segment) {
  ObjectWriter& ow = st.object;
  if (!ow.perSegment) return;
  SymbolRecord* record = st.program.segments.SegmentTable[segment & 0xFF];
  if (record == nullptr) return;
  flushObjectRecord(st);
  std::string name = segmentFileName(*record);
  if (ow.file && name == ow.fileName) return;
  closeFile(st);
  openFile(st, name, true);
}

void closeObjectOutput(Pass2& st) {
  ObjectWriter& ow = st.object;
  if (st.program.endAddressDeferred) st.program.endAddress = st.shownValue;
  flushObjectRecord(st);
  if (!ow.perSegment) {
    if (ow.file) writeRecord(st, true);
    closeFile(st);
    return;
  }
  closeFile(st);
  std::set<std::string> ended;
  for (SymbolRecord* segment : st.program.segments.SegmentTable) {
    if (segment == nullptr) continue;
    std::string name = segmentFileName(*segment);
    if (!ended.insert(name).second) continue;
    openFile(st, name, true);
    writeRecord(st, true);
    closeFile(st);
  }
}

}  // namespace asm180
