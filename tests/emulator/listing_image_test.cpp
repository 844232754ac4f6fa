// The listing of each program shows the bytes the object file places: every code field byte,
// at the address its line shows, is the byte of the image there, and every byte of the image
// is shown once. (The programs with segments are left out: their listing shows offsets.)
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_build.h"

namespace asm180::test::emu {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int hexValue(const std::string& s, size_t at, size_t n) {
  return std::stoi(s.substr(at, n), nullptr, 16);
}

// Code-field bytes of the listing by address; a byte shown twice is counted in `twice`.
std::map<uint16_t, uint8_t> listedBytes(const std::string& listing, int& twice) {
  std::map<uint16_t, uint8_t> bytes;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line[0] == '\f') line.erase(0, 1);  // a new page
    // Columns 1-6 the line number (blank on a continuation line), 8-11 the address,
    // 13-28 the code field.
    if (line.size() < 28 || line[6] != ' ' || line[11] != ' ') continue;
    bool number = true, blank = true;
    for (size_t i = 0; i < 6; ++i) {
      number = number && line[i] >= '0' && line[i] <= '9';
      blank = blank && line[i] == ' ';
    }
    if (!number && !blank) continue;
    bool address = true;
    for (size_t i = 7; i < 11; ++i) address = address && isHex(line[i]);
    if (!address) continue;
    auto at = static_cast<uint16_t>(hexValue(line, 7, 4));
    for (size_t k = 0; k < 8 && isHex(line[12 + 2 * k]) && isHex(line[13 + 2 * k]); ++k) {
      auto a = static_cast<uint16_t>(at + k);
      if (bytes.count(a)) ++twice;
      bytes[a] = static_cast<uint8_t>(hexValue(line, 12 + 2 * k, 2));
    }
  }
  return bytes;
}

TEST(ListingAndImage, ShowTheSameBytesAtTheSameAddresses) {
  const std::vector<std::string> programs = {
      "hello.asm",      "crc16.asm",    "sort.asm",      "muldiv.asm",    "bcd.asm",
      "strings.asm",    "dispatch.asm", "records.asm",   "branches.asm",  "conditions.asm",
      "restarts.asm",   "tables.asm",   "constants.asm", "sieve.asm",     "forward.asm",
      "directives.asm", "wrap.asm",     "words.asm",     "macros.asm",    "textmac.asm",
      "big.asm",        "nest.asm"};
  for (const auto& program : programs) {
    Build build = buildProgram(program, BuildMode{false, true});
    ASSERT_EQ(build.run.status, 0) << program << ": " << build.describe();
    int twice = 0;
    auto listed = listedBytes(build.listing, twice);
    EXPECT_EQ(twice, 0) << program << ": bytes listed twice";
    int wrong = 0;
    for (uint32_t a = 0; a < 65536; ++a) {
      auto it = listed.find(static_cast<uint16_t>(a));
      bool inListing = it != listed.end();
      if (inListing != build.image.written[a] ||
          (inListing && it->second != build.image.memory[a])) {
        if (++wrong <= 5)
          ADD_FAILURE() << program << " at " << std::hex << a << ": listing "
                        << (inListing ? std::to_string(it->second) : "none") << ", object "
                        << (build.image.written[a] ? std::to_string(build.image.memory[a]) : "none");
      }
    }
    EXPECT_EQ(wrong, 0) << program;
  }
}

}  // namespace
}  // namespace asm180::test::emu
