#include "expr/pass_file.h"

#include <algorithm>

#include "asm/assembler_state.h"

namespace asm180 {

namespace {

void writeBuffer(AssemblerState& st) {
  PassFile& pf = st.passFile;
  size_t written = pf.file->write(pf.buffer.data(), pf.buffer.size());
  if (written < pf.buffer.size()) addDiagnostic(st, MsgDiskFull, 0);
}

}  // namespace

void resetPassFile(AssemblerState& st) {
  PassFile& pf = st.passFile;
  pf.file.reset();
  pf.position = 0;
  pf.created = false;
  pf.filled = kPassBlockSize;
}

void emitByte(AssemblerState& st, uint8_t byte) {
  PassFile& pf = st.passFile;
  if (pf.position >= pf.buffer.size()) {
    if (!pf.created) {
      pf.file = st.host.fs.createTemporary("z0z0z0z0");
      pf.created = true;
    }
    writeBuffer(st);
    pf.position = 0;
  }
  pf.buffer[pf.position++] = byte;
}

void emitLiteral(AssemblerState& st, std::initializer_list<uint8_t> bytes) {
  // A literal record holds at most 8 bytes; a longer list becomes several records.
  const uint8_t* p = bytes.begin();
  size_t left = bytes.size();
  PassFile& pf = st.passFile;
  while (left > 0) {
    size_t n = std::min<size_t>(left, 8);
    if (pf.position + n + 1 <= pf.buffer.size()) {
      // The whole record fits into the block: no byte needs the overflow check.
      pf.buffer[pf.position] = static_cast<uint8_t>(RecBytes + n - 1);
      // A plain loop: a library copy of one to four bytes costs a call.
      for (size_t i = 0; i < n; ++i) pf.buffer[pf.position + 1 + i] = p[i];
      pf.position += n + 1;
    } else {
      emitByte(st, static_cast<uint8_t>(RecBytes + n - 1));
      for (size_t i = 0; i < n; ++i) emitByte(st, p[i]);
    }
    p += n;
    left -= n;
  }
}

void emitRecord(AssemblerState& st, RecordType type, std::initializer_list<uint8_t> payload) {
  emitByte(st, type);
  for (uint8_t b : payload) emitByte(st, b);
}

void emitWordRecord(AssemblerState& st, RecordType type, uint16_t value) {
  emitByte(st, type);
  emitByte(st, static_cast<uint8_t>(value >> 8));
  emitByte(st, static_cast<uint8_t>(value));
}

void finishPassFilePass1(AssemblerState& st) {
  PassFile& pf = st.passFile;
  emitByte(st, RecEnd);
  if (pf.created) {
    // The block holding the end record goes out whole, like every other block.
    writeBuffer(st);
    pf.file->seek(0);
    pf.filled = pf.file->read(pf.buffer.data(), pf.buffer.size());
  } else {
    pf.filled = pf.position;
  }
  pf.position = 0;
}

uint8_t readPassBlock(PassFile& pf) {
  // A file cut short by a full disk ends without its end record; supply it, so that pass 2
  // cannot run on over stale bytes.
  if (!pf.created || pf.filled < pf.buffer.size()) return RecEnd;
  pf.filled = pf.file->read(pf.buffer.data(), pf.buffer.size());
  pf.position = 0;
  if (pf.filled == 0) return RecEnd;
  return pf.buffer[pf.position++];
}

uint8_t readPassByte(AssemblerState& st) {
  return readPassByte(st.passFile);
}

void removePassFile(AssemblerState& st) {
  PassFile& pf = st.passFile;
  if (!pf.file) return;
  pf.file->close();
  pf.file.reset();  // a temporary file is removed with its object
}

}  // namespace asm180
