// The pass file: the record stream in 8192-byte blocks, in memory until the first block
// overflows, then in a temporary file of its own.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/host.h"
#include "pass/records.h"

namespace asm180 {

constexpr size_t kPassBlockSize = 8192;

class PassFile {
 public:
  // A short block write is a fatal error: the records lost would make pass 2 replay another
  // program.
  explicit PassFile(host::FileSystem& fs) : fs_(fs) {}
  PassFile(const PassFile&) = delete;
  PassFile& operator=(const PassFile&) = delete;
  // The stream goes from pass 1's writer to pass 2's reader.
  PassFile(PassFile&&) = default;

  // Pass-1 start: empty, no file.
  void reset();
  // Pass 1: appends one byte to the stream.
  void emitByte(uint8_t byte) {
    if (position >= buffer.size()) flushBlock();
    buffer[position++] = byte;
  }
  // Pass 1: appends n bytes; a run that fits into the block is copied without the checks.
  void emitBytes(const uint8_t* bytes, size_t n) {
    if (position + n <= buffer.size()) {
      // A plain loop: a library copy of one to four bytes costs a call.
      for (size_t i = 0; i < n; ++i) buffer[position + i] = bytes[i];
      position += n;
      return;
    }
    for (size_t i = 0; i < n; ++i) emitByte(bytes[i]);
  }
  // After the last statement: RecEnd, then the stream is prepared for reading.
  void finishPass1();
  // Pass 2: the next byte of the stream, with the block read left out of line.
  uint8_t readByte() {
    if (position < filled) return buffer[position++];
    return readBlock();
  }
  // Pass 2: the next n bytes, n at most Room, into `out`, which has room for Room: where
  // they lie in the block, that many are copied at once.
  template <size_t Room>
  void readInto(uint8_t* out, size_t n) {
    if (position + Room <= filled) {
      std::memcpy(out, buffer.data() + position, Room);
      position += n;
      return;
    }
    for (size_t i = 0; i < n; ++i) out[i] = readByte();
  }
  void readCode(uint8_t* out, size_t n) { readInto<kMaxCodePiece>(out, n); }
  // Closes and removes the temporary file if it was created.
  void removeFile();

  std::array<uint8_t, kPassBlockSize> buffer{};
  size_t position = 0;  // write position in pass 1, read position in pass 2
  bool created = false;
  size_t filled = kPassBlockSize;  // pass 2: bytes of the buffer that hold the stream

 private:
  [[gnu::noinline]] void flushBlock();
  void writeBuffer();
  // Pass 2: reads the next block and gives its first byte (RecEnd at the real end).
  uint8_t readBlock();

  host::FileSystem& fs_;
  std::unique_ptr<host::File> file_;  // created at the first overflow
};

}  // namespace asm180
