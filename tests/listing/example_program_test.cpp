// The example program assembled as the README shows it, and its bytes and label values
// checked against the GNU assembler's output for the same program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "test_support.h"

namespace asm180 {
namespace {

using test::readFile;
using test::TempDir;

using Image = std::map<uint16_t, uint8_t>;

// Data records of an Intel HEX file as address -> byte.
Image parseIntelHex(const std::string& text) {
  Image image;
  std::istringstream in(text);
  std::string line;
  auto byteAt = [&](size_t at) { return std::stoi(line.substr(at, 2), nullptr, 16); };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 11 || line[0] != ':' || byteAt(7) != 0) continue;
    int count = byteAt(1);
    auto address = static_cast<uint16_t>(byteAt(3) << 8 | byteAt(5));
    for (int k = 0; k < count; ++k)
      image[static_cast<uint16_t>(address + k)] = static_cast<uint8_t>(byteAt(9 + 2 * k));
  }
  return image;
}

// The lines of the symbol file as name -> value.
std::map<std::string, uint16_t> parseSymbolFile(const std::string& text) {
  std::map<std::string, uint16_t> symbols;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.size(), 4u + 1 + 8 + 1) << line;  // value, blank, padded name, CR
    if (line.size() < 13) continue;
    std::string name = line.substr(5, 8);
    name.erase(name.find_last_not_of(' ') + 1);
    symbols[name] = static_cast<uint16_t>(std::stoi(line.substr(0, 4), nullptr, 16));
  }
  return symbols;
}

struct ExampleRun {
  TempDir dir;
  test::RunResult result;
  explicit ExampleRun(const std::string& name) {
    std::filesystem::copy_file(std::string(ASM180_SOURCE_DIR) + "/examples/" + name + ".asm",
                               dir.file(name + ".asm"));
    test::setModificationTime(dir.file(name + ".asm"), 2026, 1, 15, 8, 30, 0);
    result = test::runAsm180(dir.path(), {"+D", name}, "", {"SOURCE_DATE_EPOCH=1767225600"});
  }
};

TEST(MonitorExample, AssemblesCleanlyIntoObjectListingAndSymbolFile) {
  ExampleRun run("monitor");
  EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_NE(run.result.out.find("     0 Errors detected"), std::string::npos) << run.result.out;
  std::string listing = readFile(run.dir.file("monitor.lst"));
  // The copy is newer than SOURCE_DATE_EPOCH, which "Created:" then shows.
  EXPECT_EQ(listing.rfind("Title: Z180 MONITOR File: monitor.asm Created:  1/01/2026  0:00:00 "
                          "Assembled:  1/01/2026  0:00:00\r\n",
                          0),
            0u);
  EXPECT_EQ(listing.find("*****"), std::string::npos);
  EXPECT_FALSE(readFile(run.dir.file("monitor.sym")).empty());
  EXPECT_FALSE(readFile(run.dir.file("monitor.obj")).empty());
}

TEST(MonitorExample, BytesAndLabelsMatchTheGnuAssembler) {
  const std::string as = "/usr/bin/z80-unknown-coff-as";
  if (!test::fileExists(as)) GTEST_SKIP() << "binutils-z80 is not installed";
  ExampleRun run("monitor");
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;

  const std::string reference =
      std::string(ASM180_SOURCE_DIR) + "/tests/listing/monitor_reference.s";
  const std::string d = run.dir.path() + "/";
  std::string command = as + " -march=z180 -o " + d + "ref.o " + reference +
                        " && /usr/bin/z80-unknown-coff-ld -Ttext=0 -o " + d + "ref.out " + d +
                        "ref.o && /usr/bin/z80-unknown-coff-objcopy -O ihex " + d + "ref.out " + d +
                        "ref.hex && /usr/bin/z80-unknown-coff-nm " + d + "ref.out > " + d +
                        "ref.nm";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  Image ours = parseIntelHex(readFile(run.dir.file("monitor.obj")));
  Image theirs = parseIntelHex(readFile(d + "ref.hex"));
  ASSERT_GT(ours.size(), 700u);
  for (const auto& [address, byte] : ours) {
    auto it = theirs.find(address);
    ASSERT_NE(it, theirs.end()) << std::hex << address;
    EXPECT_EQ(byte, it->second) << "at " << std::hex << address;
  }
  // The GNU output fills the gaps between .org blocks with zeros; we leave them out.
  for (const auto& [address, byte] : theirs)
    if (ours.count(address) == 0) {
      EXPECT_EQ(byte, 0) << "at " << std::hex << address;
    }

  // Every code and table label has the value the GNU assembler gave it. (Its symbol list
  // leaves out most equates, so those are compared where it has them.)
  std::map<std::string, std::pair<char, uint16_t>> gnu;
  std::istringstream nm(readFile(d + "ref.nm"));
  std::string value, type, name;
  while (nm >> value >> type >> name)
    gnu[name] = {type[0], static_cast<uint16_t>(std::stoul(value, nullptr, 16))};
  std::map<std::string, uint16_t> labels = parseSymbolFile(readFile(run.dir.file("monitor.sym")));
  size_t codeLabels = 0;
  for (const auto& [label, entry] : gnu) {
    if (label[0] == '.') continue;
    if (entry.first == 't') {
      ++codeLabels;
      ASSERT_EQ(labels.count(label), 1u) << label;
    }
    if (labels.count(label) == 1) {
      EXPECT_EQ(labels[label], entry.second) << label;
    }
  }
  EXPECT_GT(codeLabels, 50u);
}

}  // namespace
}  // namespace asm180
