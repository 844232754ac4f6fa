/*
 * Turns the text of an object file into a 64 KiB memory image with a record of which bytes were
 * placed. readObject looks at the first non-empty line and hands the whole text to one of the two
 * readers. A reader takes the text line by line, decodes the digits, checks length and checksum,
 * and then lets place or endRecord change the image. Nothing here clears the image, so several
 * files can be read into one: overlaps, written flags and the start address carry over from file
 * to file.
 */
#include "object_image.h"

#include <optional>

namespace asm180::test::emu {

std::vector<uint8_t> ObjectImage::bytes(uint16_t address, size_t count) const {
  std::vector<uint8_t> out;
  out.reserve(count);
  // The index is cut to 16 bits, so bytes(0xFFFF, 2) gives memory[0xFFFF] and then memory[0].
  for (size_t i = 0; i < count; ++i) out.push_back(memory[static_cast<uint16_t>(address + i)]);
  return out;
}

namespace {

std::optional<uint8_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// The record text after its lead-in ("" or "S1"), decoded as bytes.
bool decodeHexBytes(std::string_view digits, std::vector<uint8_t>& out) {
  // The loop reads digits in pairs, so an odd count must be refused before digits[i + 1] could run
  // past the end.
  if (digits.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < digits.size(); i += 2) {
    auto hi = hexDigit(digits[i]);
    auto lo = hexDigit(digits[i + 1]);
    if (!hi || !lo) return false;
    out.push_back(static_cast<uint8_t>(*hi << 4 | *lo));
  }
  return true;
}

// Splits text into lines that end with LF (a CR before it belongs to the line end); a last line
// without its end is a line too.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return lines;
}

void place(ObjectImage& image, uint16_t address, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    auto a = static_cast<uint16_t>(address + i);
    // The flag is tested before it is set. A second byte at an address counts as an overlap even
    // when its value is the same, and the later value stays in memory.
    if (image.written[a]) ++image.overlaps;
    image.written[a] = true;
    image.memory[a] = data[i];
  }
  ++image.dataRecords;
}

// Several segment files each end with an end record; they must all name the same start.
bool endRecord(ObjectImage& image, uint16_t address) {
  // The first end record sets the start address; a later one, from another file read into the same
  // image, is accepted if it repeats it.
  if (image.endSeen && image.start != address) return false;
  image.start = address;
  image.endSeen = true;
  return true;
}

std::string lineError(size_t lineNumber, std::string_view line, const char* what) {
  return "line " + std::to_string(lineNumber) + " \"" + std::string(line) + "\": " + what;
}

}  // namespace

std::string readIntelHex(std::string_view text, ObjectImage& image) {
  std::vector<uint8_t> rec;
  size_t number = 0;
  bool ended = false;
  for (std::string_view line : splitLines(text)) {
    ++number;
    if (line.empty()) continue;
    if (ended) return lineError(number, line, "record after the end record");
    if (line[0] != ':') return lineError(number, line, "does not begin with ':'");
    // Five bytes are the shortest record: length, two address bytes, type and checksum, with no
    // data.
    if (!decodeHexBytes(line.substr(1), rec) || rec.size() < 5)
      return lineError(number, line, "not a record of hexadecimal digits");
    if (rec[0] + 5u != rec.size()) return lineError(number, line, "length field does not match");
    uint8_t sum = 0;
    // The checksum byte is part of the sum, so a right record adds up to 0 modulo 256. For
    // :010000007689 that is 01 + 76 + 89 = 100 hexadecimal, which is cut to 0.
    for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) return lineError(number, line, "checksum wrong");
    auto address = static_cast<uint16_t>(rec[1] << 8 | rec[2]);
    switch (rec[3]) {
      case 0x00:
        place(image, address, rec.data() + 4, rec[0]);
        break;
      case 0x01:
        if (rec[0] != 0) return lineError(number, line, "end record with data");
        if (!endRecord(image, address)) return lineError(number, line, "end address differs");
        ended = true;
        break;
      default:
        return lineError(number, line, "record type other than 00 and 01");
    }
  }
  return ended ? "" : "no end record";
}

std::string readSRecords(std::string_view text, ObjectImage& image) {
  std::vector<uint8_t> rec;
  size_t number = 0;
  bool ended = false;
  for (std::string_view line : splitLines(text)) {
    ++number;
    if (line.empty()) continue;
    if (ended) return lineError(number, line, "record after the end record");
    if (line.size() < 2 || line[0] != 'S' || (line[1] != '1' && line[1] != '9'))
      return lineError(number, line, "not an S1 or S9 record");
    // Four bytes are the shortest record here: count, two address bytes and checksum. The type is
    // the digit after S and is not among the decoded bytes.
    if (!decodeHexBytes(line.substr(2), rec) || rec.size() < 4)
      return lineError(number, line, "not a record of hexadecimal digits");
    if (rec[0] + 1u != rec.size()) return lineError(number, line, "count field does not match");
    uint8_t sum = 0;
    for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
    // The checksum is the complement of the other bytes, so the full sum is FF. In S10400007685,
    // 04 + 76 = 7A and 7A + 85 = FF; its five bytes less four leave one data byte.
    if (sum != 0xFF) return lineError(number, line, "checksum wrong");
    auto address = static_cast<uint16_t>(rec[1] << 8 | rec[2]);
    if (line[1] == '1') {
      place(image, address, rec.data() + 3, rec.size() - 4);
    } else {
      if (rec[0] != 3) return lineError(number, line, "end record with data");
      if (!endRecord(image, address)) return lineError(number, line, "end address differs");
      ended = true;
    }
  }
  return ended ? "" : "no end record";
}

std::string readObject(std::string_view text, ObjectImage& image) {
  for (std::string_view line : splitLines(text)) {
    if (line.empty()) continue;
    // The reader gets the whole text again, not the rest of it, so the line numbers in its
    // messages still count the leading empty lines.
    return line[0] == 'S' ? readSRecords(text, image) : readIntelHex(text, image);
  }
  return "empty object file";
}

}  // namespace asm180::test::emu
