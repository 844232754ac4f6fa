#include "asm/object_writer.h"

#include <cstring>

#include "asm/hex_text.h"
#include "asm/pass2.h"
#include "lex/symbol_table.h"
#include "pass/records.h"
#include "settings/command.h"

namespace asm180 {

namespace {

// Records are collected up to this size before they are written. No rule fixes it; larger
// blocks save a few system calls but raise the peak memory of every run by more than they
// save in time.
constexpr size_t kObjectBlockSize = 8192;

bool perSegmentMode(const Pass2& st) {
  return st.program.segments.multipleSegments && !st.switches.singleObjectFile;
}

void writeBuffer(Pass2& st) {
  ObjectWriter& ow = st.object;
  if (ow.buffer.empty() || !ow.file) return;
  size_t written = ow.file->write(ow.buffer.data(), ow.buffer.size());
  // A short write means the medium is full; the object file would be cut off.
  if (written < ow.buffer.size()) host::throwIoError(ow.file->name(), ow.file->lastWriteError());
  ow.buffer.clear();
}

// Makes the current object file the one of this name, starting it (and its image) when it is
// new.
void selectFile(Pass2& st, const std::string& name) {
  ObjectWriter& ow = st.object;
  auto it = ow.files.find(name);
  if (it == ow.files.end()) {
    std::unique_ptr<host::OutputFile> file = st.host.fs.startOutput(name);
    ow.fileOrder.push_back(file.get());
    it = ow.files.emplace(name, std::move(file)).first;
    if (st.settings != nullptr && st.settings->binImage)
      ow.images[name] = std::make_unique<BinaryImage>(
          st.host.fs.startOutput(settings::imageName(*st.settings, name)), *st.settings);
  }
  ow.file = it->second.get();
  if (!ow.images.empty()) ow.image = ow.images[name].get();
}

// A data record of the collected bytes, or (end) the end record with endAddress. Bytes that
// run on past 0FFFFH are not in it: they stay collected as the next record, at 0000H.
void writeRecord(Pass2& st, bool end) {
  ObjectWriter& ow = st.object;
  auto count = static_cast<uint8_t>(end ? 0 : ow.recordByteCount);
  const uint16_t address = end ? st.program.endAddress : ow.recordAddress;
  // Readers put a record's bytes at consecutive addresses above 0FFFFH, not at 0000H where the
  // program and its listing have them.
  const auto beyond = static_cast<int>(address + count - 0x10000);
  if (beyond > 0) [[unlikely]]
    count = static_cast<uint8_t>(count - beyond);
  // With --bin the image takes the bytes of each data record; without, this test is all.
  if (ow.image != nullptr && !end) [[unlikely]]
    ow.image->add(address, ow.recordBytes.data(), count);
  // The record is made in a local line and appended whole.
  char line[2 + 2 * (1 + 2 + 1 + 16 + 1) + 2];
  size_t n = 0;
  // Summed in a local: the stores into the line would make a member be read back each time.
  uint16_t checksum = 0;
  auto hex = [&](uint8_t b) {
    putHexByte(line + n, b);
    n += 2;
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
  if (beyond > 0) [[unlikely]] {
    std::memmove(ow.recordBytes.data(), ow.recordBytes.data() + count, static_cast<size_t>(beyond));
    ow.recordByteCount = static_cast<int16_t>(beyond);
    ow.recordAddress = 0;
  }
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
  // The build named one object file; the source's switches cannot make it several.
  if (ow.perSegment && !st.names.objectNameGiven.empty())
    throw host::FatalError(
        ".COMMAND -O asks for one file per segment, but --output names one "
        "object file, " +
        st.names.objectNameGiven);
  if (ow.perSegment && st.settings != nullptr && st.settings->binImage &&
      !st.settings->binFile.empty())
    throw host::FatalError(
        ".COMMAND -O asks for one file per segment, but --bin names one image, " +
        st.settings->binFile);
  if (!ow.perSegment) {
    selectFile(st, st.names.objectName);
    return;
  }
  // Every segment file is started (and its name checked) before any is written. Each begins
  // with an empty line; two segments whose names give the same file (.CODE and CODE) share it
  // rather than empty each other's code.
  for (SymbolRecord* segment : st.program.segments.SegmentTable)
    if (segment != nullptr) selectFile(st, segmentFileName(*segment));
  for (host::OutputFile* file : ow.fileOrder) {
    ow.file = file;
    ow.buffer = "\r\n";
    writeBuffer(st);
  }
  if (st.program.segments.SegmentTable[0] != nullptr)
    selectFile(st, segmentFileName(*st.program.segments.SegmentTable[0]));
}

namespace {

void addByteAt(Pass2& st, uint8_t byte, uint16_t address) {
  ObjectWriter& ow = st.object;
  if (ow.recordByteCount >= static_cast<int16_t>(kRecordBytes)) writeRecord(st, false);
  if (ow.recordByteCount == 0) ow.recordAddress = address;
  ow.recordBytes[static_cast<size_t>(ow.recordByteCount++)] = byte;
}

// A piece that does not fit into the record being filled: out of line, so that the common
// path of addObjectCode calls nothing.
[[gnu::noinline]] void addCodeAcrossRecords(Pass2& st, const uint8_t* code, size_t count,
                                            uint16_t address) {
  ObjectWriter& ow = st.object;
  if (ow.recordByteCount >= static_cast<int16_t>(kRecordBytes)) writeRecord(st, false);
  const auto used = static_cast<size_t>(ow.recordByteCount);
  if (used + count <= kRecordBytes) {
    if (used == 0) ow.recordAddress = address;
    std::memcpy(ow.recordBytes.data() + used, code, kMaxCodePiece);
    ow.recordByteCount = static_cast<int16_t>(used + count);
    return;
  }
  // The record fills up within the piece: the rest starts the next one.
  for (size_t i = 0; i < count; ++i) addByteAt(st, code[i], static_cast<uint16_t>(address + i));
}

}  // namespace

void addObjectByte(Pass2& st, uint8_t byte) {
  addByteAt(st, byte, static_cast<uint16_t>(st.activeSegmentBase + st.pass2Counter));
}

void addObjectCode(Pass2& st, const uint8_t* code, size_t count, uint16_t address) {
  ObjectWriter& ow = st.object;
  const auto used = static_cast<size_t>(ow.recordByteCount);
  if (used + count > kRecordBytes) return addCodeAcrossRecords(st, code, count, address);
  if (used == 0) ow.recordAddress = address;
  std::memcpy(ow.recordBytes.data() + used, code, kMaxCodePiece);
  ow.recordByteCount = static_cast<int16_t>(used + count);
}

void flushObjectRecord(Pass2& st) {
  // Twice for a record that crosses 0FFFFH.
  while (st.object.recordByteCount > 0) writeRecord(st, false);
}

void switchObjectSegment(Pass2& st, uint16_t segment) {
  ObjectWriter& ow = st.object;
  if (!ow.perSegment) return;
  SymbolRecord* record = st.program.segments.SegmentTable[segment & 0xFF];
  if (record == nullptr) return;
  flushObjectRecord(st);
  std::string name = segmentFileName(*record);
  auto it = ow.files.find(name);
  if (it != ow.files.end() && it->second.get() == ow.file) return;
  writeBuffer(st);
  selectFile(st, name);
}

void completeObjectOutput(Pass2& st) {
  ObjectWriter& ow = st.object;
  if (st.program.endAddressDeferred) st.program.endAddress = st.shownValue;
  flushObjectRecord(st);
  if (!ow.perSegment) {
    if (ow.file) writeRecord(st, true);
  } else {
    writeBuffer(st);
    for (host::OutputFile* file : ow.fileOrder) {
      ow.file = file;
      writeRecord(st, true);
      writeBuffer(st);
    }
  }
  writeBuffer(st);
  for (host::OutputFile* file : ow.fileOrder) file->close();
  ow.file = nullptr;
  for (host::OutputFile* file : ow.fileOrder)
    if (auto image = ow.images.find(file->name()); image != ow.images.end())
      image->second->complete(st.outputErrors);
}

void commitObjectOutput(Pass2& st) {
  ObjectWriter& ow = st.object;
  for (host::OutputFile* file : ow.fileOrder) file->commit();
  for (auto& [name, image] : ow.images) image->file().commit();
  ow.fileOrder.clear();
  ow.files.clear();
  ow.images.clear();
  ow.image = nullptr;
}

std::vector<std::string> objectFileNames(const Pass2& st) {
  std::vector<std::string> names;
  for (const host::OutputFile* file : st.object.fileOrder) names.push_back(file->name());
  return names;
}

void closeObjectOutput(Pass2& st) {
  completeObjectOutput(st);
  commitObjectOutput(st);
}

}  // namespace asm180
