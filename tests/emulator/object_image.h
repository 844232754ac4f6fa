// A 64 KiB memory image read from the object files the assembler writes: Intel HEX or
// Motorola S-records, every record at its own address, checksums verified.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace asm180::test::emu {

struct ObjectImage {
  std::array<uint8_t, 65536> memory{};
  std::bitset<65536> written;  // bytes some data record placed
  uint16_t start = 0;          // address of the end record
  bool endSeen = false;
  uint32_t dataRecords = 0;
  uint32_t overlaps = 0;  // bytes placed twice (a fault in the object file)

  uint8_t byte(uint16_t address) const { return memory[address]; }
  // The bytes placed at address and after it, `count` of them.
  std::vector<uint8_t> bytes(uint16_t address, size_t count) const;
  size_t writtenCount() const { return written.count(); }
};

// Reads one object file into image. Returns "" when every line is a well-formed record with a
// right checksum and the file ends with exactly one end record; otherwise a text naming the
// first bad line. Records after a failure are not read. Empty lines are allowed (a segment file
// begins with one). Addresses wrap at 64 KiB like the assembler's.
std::string readIntelHex(std::string_view text, ObjectImage& image);
std::string readSRecords(std::string_view text, ObjectImage& image);
// Chooses the reader by the first character of the first non-empty line.
std::string readObject(std::string_view text, ObjectImage& image);

}  // namespace asm180::test::emu
