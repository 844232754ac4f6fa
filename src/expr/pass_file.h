// The record stream that carries the results of pass 1 into pass 2.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "host/host.h"

namespace asm180 {

struct AssemblerState;

enum RecordType : uint8_t {
  RecNop = 0,
  RecBytes = 1,  // 1 to 8: that many code bytes follow
  RecValueExpr = 9,
  RecValue = 10,
  RecExprByte = 12,
  RecExprWordHiLo = 13,
  RecExprWordLoHi = 14,
  RecOrigin = 15,
  RecReserveDs = 16,
  RecSegment = 17,
  RecReserveRs = 18,
  RecListCont = 19,
  RecLineEnd = 20,
  RecEject = 23,
  RecLineHidden = 24,
  RecListContHidden = 25,
  RecDiag = 26,
  RecEnd = 27,
  RecOpByte = 30,
  RecOpPort = 31,
  RecOpWord = 32,
  RecRestart = 36,
  RecOpDisp = 37,
  RecInterruptMode = 38,
  RecPrefixDisp = 39,
  RecRelative = 40,
  RecBitOp = 41,
  RecBitIndexed = 42,
};

constexpr size_t kPassBlockSize = 8192;

struct PassFile {
  std::array<uint8_t, kPassBlockSize> buffer{};
  size_t position = 0;  // write position in pass 1, read position in pass 2
  bool created = false;
  std::unique_ptr<host::File> file;  // created at the first overflow
  size_t filled = kPassBlockSize;  // pass 2: bytes of the buffer that hold the stream
};

void resetPassFile(AssemblerState& st);
// Pass 1: appends one byte to the stream.
void emitByte(AssemblerState& st, uint8_t byte);
// A literal record: type n (1 to 8) and the n code bytes.
void emitLiteral(AssemblerState& st, std::initializer_list<uint8_t> bytes);
// A record of the given type and its payload bytes.
void emitRecord(AssemblerState& st, RecordType type, std::initializer_list<uint8_t> payload = {});
// A record whose payload is one 16-bit value, high byte first.
void emitWordRecord(AssemblerState& st, RecordType type, uint16_t value);
// After the last statement: RecEnd, then the stream is prepared for reading.
void finishPassFilePass1(AssemblerState& st);
// Pass 2: reads the next block and gives its first byte (RecEnd at the real end).
uint8_t readPassBlock(PassFile& pf);
// Pass 2: the next byte of the stream, with the block read left out of line.
inline uint8_t readPassByte(PassFile& pf) {
  if (pf.position < pf.filled) return pf.buffer[pf.position++];
  return readPassBlock(pf);
}
uint8_t readPassByte(AssemblerState& st);
// Closes and removes the temporary file if it was created.
void removePassFile(AssemblerState& st);

}  // namespace asm180
