/*
 * Feeds character reads from a block buffer; each refill leaves at least one byte, so
 * refillAndTake() can index the buffer unchecked, even past the end.
 */
#include "lex/source_reader.h"

#include "host/byte_scan.h"

namespace asm180 {

size_t lineTextEnd(const uint8_t* text, size_t from, size_t to) {
  return host::findFirst(text, from, to,
                         [](auto c) { return host::lineEndByte(c) | (c == kEndOfInput); });
}

void SourceReader::rewind() {
  if (file) file->seek(0);
  position = 0;
  last = 0;
  endOfFile = false;
  current = 0;
}

void SourceReader::refill() {
  size_t got = 0;
  if (!endOfFile && file) got = file->read(buffer.data(), buffer.size());
  // A short block ends the input without another read; a file of exactly 8192 bytes ends at the
  // second refill, which gets 0.
  if (got < buffer.size()) endOfFile = true;
  if (got == 0) {
    buffer[0] = kEndOfInput;
    got = 1;
  }
  last = got;
  position = 0;
}

void SourceReader::refillAndTake() {
  refill();
  current = buffer[position++];
}

}  // namespace asm180
