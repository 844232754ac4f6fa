// The binary image of an object file (--bin): the bytes of its data records at their
// addresses, as an EPROM programmer or an emulator loads them.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "settings/settings.h"

namespace asm180 {

class BinaryImage {
 public:
  BinaryImage(std::unique_ptr<host::OutputFile> file, const Settings& settings);

  // The bytes of one data record from address on; like the record, they wrap from FFFF to 0.
  void add(uint16_t address, const uint8_t* bytes, size_t count);
  // Writes the image and closes its file; appends what went wrong to errors, one line each.
  void complete(std::vector<std::string>& errors);
  host::OutputFile& file() { return *file_; }

 private:
  std::unique_ptr<host::OutputFile> file_;
  std::vector<uint8_t> bytes_;
  std::bitset<0x10000> written_;
  uint32_t low_ = 0x10000;  // the lowest address written, above 64K while none is
  uint32_t high_ = 0;       // the highest
  uint8_t fill_;
  bool ranged_;
  Settings::AddressRange range_;
  // Addresses written twice with different bytes, and bytes outside the range: how many, and
  // the first the program wrote.
  uint32_t overwrites_ = 0;
  uint16_t firstOverwrite_ = 0;
  uint32_t outside_ = 0;
  uint16_t firstOutside_ = 0;
};

}  // namespace asm180
