// The binary image of an object file (--bin): the bytes of its data records at their
// addresses, as an EPROM programmer or an emulator loads them.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm/output_sink.h"
#include "host/host.h"
#include "settings/settings.h"

namespace asm180 {

class BinaryImage {
 public:
  BinaryImage(std::unique_ptr<host::OutputFile> file, const Settings& settings);

  // Bytes from address on; like the object file's records, they wrap from FFFF to 0.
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

// The image of each object file (--bin), named after it: CODE.BIN beside CODE.SEG.
class ImageFiles : public OutputSink {
 public:
  explicit ImageFiles(const Settings& settings) : settings_(settings) {}
  OutputTakes start(OutputContext& context) override;
  void code(uint16_t address, const uint8_t* bytes, size_t count) override {
    image_->add(address, bytes, count);
  }
  void segmentSwitched(uint8_t number) override;
  void complete() override;
  void commit() override;

 private:
  // Makes the current image that of the object file of this name, starting it when it is new.
  void select(const std::string& objectFile);

  const Settings& settings_;
  OutputContext* context_ = nullptr;
  bool perSegment_ = false;
  // By the name of their object file, and in the order the object files are made.
  std::map<std::string, std::unique_ptr<BinaryImage>> images_;
  std::vector<BinaryImage*> order_;
  BinaryImage* image_ = nullptr;
};

}  // namespace asm180
