// Motorola S-records: "S1" (data) or "S9" (end), the count of the bytes after it, the address,
// the data and a checksum that is the complement of their sum's low byte; CR LF after each.
#include "outputs/hex_text.h"
#include "outputs/object_file.h"
#include "pass/records.h"

namespace asm180 {

size_t motorolaRecord(char* line, bool end, uint16_t address, const uint8_t* bytes, uint8_t count) {
  size_t n = 0;
  // Summed in a local: the stores into the line would make a member be read back each time.
  uint16_t checksum = 0;
  auto put = [&](uint8_t b) {
    putHexByte(line + n, b);
    n += 2;
    checksum = static_cast<uint16_t>(checksum + b);
  };
  line[n++] = 'S';
  line[n++] = end ? '9' : '1';
  put(static_cast<uint8_t>(count + 3));
  put(highByte(address));
  put(lowByte(address));
  for (uint8_t i = 0; i < count; ++i) put(bytes[i]);
  putHexByte(line + n, static_cast<uint8_t>(~static_cast<uint8_t>(checksum)));
  n += 2;
  line[n++] = '\r';
  line[n++] = '\n';
  return n;
}

}  // namespace asm180
