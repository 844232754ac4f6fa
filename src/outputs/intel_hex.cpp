// Intel HEX records: ":" count, address, type (00 data, 01 end), the data and a checksum that
// makes the sum of the record's bytes 0; CR LF after each.
#include "outputs/hex_text.h"
#include "outputs/object_file.h"
#include "pass/records.h"

namespace asm180 {

size_t intelHexRecord(char* line, bool end, uint16_t address, const uint8_t* bytes, uint8_t count) {
  size_t n = 0;
  // Summed in a local: the stores into the line would make a member be read back each time.
  uint16_t checksum = 0;
  auto put = [&](uint8_t b) {
    putHexByte(line + n, b);
    n += 2;
    checksum = static_cast<uint16_t>(checksum + b);
  };
  line[n++] = ':';
  put(count);
  put(highByte(address));
  put(lowByte(address));
  put(end ? 1 : 0);
  for (uint8_t i = 0; i < count; ++i) put(bytes[i]);
  putHexByte(line + n, static_cast<uint8_t>(-static_cast<uint8_t>(checksum)));
  n += 2;
  line[n++] = '\r';
  line[n++] = '\n';
  return n;
}

}  // namespace asm180
