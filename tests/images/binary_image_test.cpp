// Binary images (--bin, --fill, --bin-range) of the real executable. Each image is compared
// byte for byte with srecord's srec_cat conversion of the object file of the same run, in
// Intel HEX and in S-records, with the same fill and range: an independent reading of what
// the program wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

const std::string kSrecCat = "/usr/bin/srec_cat";

// srec_cat's image of an object file: from its lowest address to its highest, or exactly the
// range [start, end); fill where it holds nothing. The later of two bytes at one address
// stands, as in the image.
std::string srecCatImage(const TempDir& dir, const std::string& object, bool intel, int fill,
                         std::optional<std::pair<unsigned, unsigned>> range) {
  const std::string format = intel ? "-Intel" : "-Motorola";
  const std::string f = std::to_string(fill);
  std::vector<std::string> command = {kSrecCat, "-contradictory-bytes=warning",
                                      "-disable-sequence-warnings"};
  if (range) {
    const std::string start = std::to_string(range->first), end = std::to_string(range->second);
    command.insert(command.end(), {object, format, "-crop", start, end, "-fill", f, start, end,
                                   "-offset", "-" + start});
  } else {
    command.insert(command.end(), {"(", object, format, "-fill", f, "-over", object, format, ")",
                                   "-offset", "-", "-minimum-addr", object, format});
  }
  command.insert(command.end(), {"-o", "srec_cat.bin", "-Binary"});
  RunResult r = runProgram(command, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string image = readFile(dir.file("srec_cat.bin"));
  std::remove(dir.file("srec_cat.bin").c_str());
  return image;
}

struct ImageCase {
  const char* what;
  const char* source;
  std::vector<std::string> args;
  int fill;
  std::optional<std::pair<unsigned, unsigned>> range;
  // The images and their object files.
  std::vector<std::pair<std::string, std::string>> images;
  int status;
  std::string err;  // standard error, exactly
};

TEST(BinaryImages, AreWhatSrecCatMakesOfTheObjectFileOfTheSameRun) {
  if (!fileExists(kSrecCat)) GTEST_SKIP() << "srecord is not installed";
  const char* kSegments =
      " .SEGMENT RAMSEG,8000H\n"
      " .SEGMENT .DATA,4000H\n"
      "START: LD A,1\n"
      " JP START\n"
      " RAMSEG\n"
      " .DB 1,2\n"
      " .ORG 10H\n"
      " .DB 3\n"
      " .DATA\n"
      " .DW 2\n"
      " .END START\n";
  const ImageCase cases[] = {
      {"one segment",
       " .ORG 100H\nSTART: LD A,5\n JP START\n .DB \"text\",0\n",
       {"--bin"},
       0xFF,
       std::nullopt,
       {{"prog.bin", "prog.obj"}},
       0,
       ""},
      {"several segments with gaps, in one image",
       kSegments,
       {"--bin", "--fill=0"},
       0,
       std::nullopt,
       {{"prog.bin", "prog.obj"}},
       0,
       ""},
      {"one image per segment file with -O",
       kSegments,
       {"--bin", "--fill=0x5A", "-O"},
       0x5A,
       std::nullopt,
       {{"CODE.BIN", "CODE.SEG"}, {"RAMSEG.BIN", "RAMSEG.SEG"}, {"DATA.BIN", "DATA.SEG"}},
       0,
       ""},
      {".ORG back over code: the later byte stands",
       " .ORG 100H\n LD HL,1234H\n NOP\n .ORG 101H\n .DB 34H\n .DB 0AAH\n .ORG 100H\n .DB 21H\n",
       {"--bin"},
       0xFF,
       std::nullopt,
       {{"prog.bin", "prog.obj"}},
       1,
       "asm180: error: prog.bin: two different bytes written at 0x0102; the later byte stands\n"},
      {"a range that cuts code off: the image holds the bytes inside",
       " .ORG 0FEH\n LD HL,1234H\n LD A,5\n .ORG 200H\n NOP\n",
       {"--bin", "--bin-range=0x100,0x102"},
       0xFF,
       std::make_pair(0x100u, 0x102u),
       {{"prog.bin", "prog.obj"}},
       1,
       "asm180: error: prog.bin: a byte written at 0x00FE lies outside --bin-range=0x0100,0x0102 "
       "(and 3 more); the image holds the bytes inside\n"},
      {"a range wider than the code is filled",
       " .ORG 10H\n LD A,5\n .ORG 20H\n RET\n",
       {"--bin", "--bin-range=0,40H", "--fill=0C7H"},
       0xC7,
       std::make_pair(0u, 0x40u),
       {{"prog.bin", "prog.obj"}},
       0,
       ""},
      {"the whole address space",
       " .ORG 0FFFFH\n NOP\n",
       {"--bin", "--bin-range=0,65536"},
       0xFF,
       std::make_pair(0u, 0x10000u),
       {{"prog.bin", "prog.obj"}},
       0,
       ""},
  };
  for (const ImageCase& c : cases) {
    for (bool intel : {true, false}) {
      TempDir dir;
      writeFile(dir.file("prog.asm"), c.source);
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--quiet", "-M1", intel ? "+AI" : "+AM", "prog"});
      RunResult r = runAsm180(dir.path(), args);
      const std::string what = std::string(c.what) + (intel ? " (Intel HEX)" : " (S-records)");
      EXPECT_EQ(r.status, c.status) << what << r.out << r.err;
      EXPECT_EQ(r.err, c.err) << what;
      for (const auto& [image, object] : c.images)
        EXPECT_EQ(readFile(dir.file(image)), srecCatImage(dir, object, intel, c.fill, c.range))
            << what << ": " << image;
    }
  }
}

// What srec_cat cannot say: bytes at their addresses, the wrap of the address space, and the
// gap of the fill.
TEST(BinaryImages, HoldTheBytesAtTheirAddresses) {
  struct Case {
    const char* source;
    std::vector<std::string> args;
    std::string image;
  } cases[] = {
      {" .ORG 100H\n LD A,5\n .ORG 104H\n RET\n",
       {"--bin"},
       std::string("\x3E\x05\xFF\xFF\xC9", 5)},
      {" .ORG 100H\n LD A,5\n .ORG 104H\n RET\n",
       {"--bin", "--fill=0"},
       std::string("\x3E\x05\x00\x00\xC9", 5)},
      {" .ORG 100H\n LD A,5\n",
       {"--bin", "--bin-range=0FEH,103H", "--fill=1"},
       std::string("\x01\x01\x3E\x05\x01", 5)},
      // A record that runs past FFFF goes on at 0000, as in the object file.
      {" .ORG 0FFFEH\n .DB 1,2,3,4\n",
       {"--bin"},
       "\x03\x04" + std::string(0x10000 - 4, '\xFF') + "\x01\x02"},
      {"X: .EQU Y,5\n", {"--bin"}, ""},  // no code, an empty image
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), c.source);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--quiet", "-M1", "prog"});
    RunResult r = runAsm180(dir.path(), args);
    EXPECT_EQ(r.status, 0) << c.source << r.err;
    EXPECT_EQ(readFile(dir.file("prog.bin")), c.image) << c.source;
  }
}

// The image is named after its object file, with its extension replaced by .bin in the case
// of the name, beside it; FILE names it instead.
TEST(BinaryImages, AreNamedAfterTheirObjectFiles) {
  struct Case {
    std::string source;
    std::vector<std::string> args;
    std::vector<std::string> files;
  } cases[] = {
      {"prog.asm", {"--bin", "prog"}, {"prog.asm", "prog.bin", "prog.lst", "prog.obj"}},
      {"PROG.ASM", {"--bin", "PROG"}, {"PROG.ASM", "PROG.BIN", "PROG.LST", "PROG.OBJ"}},
      {"my.prog.asm",
       {"--bin", "my.prog.asm"},
       {"my.prog.asm", "my.prog.bin", "my.prog.lst", "my.prog.obj"}},
      {"prog.asm",
       {"--bin", "+Vout:", "prog"},
       {"out/prog.bin", "out/prog.obj", "prog.asm", "prog.lst"}},
      {"prog.asm",
       {"--bin", "--output=out/ROM.HEX", "prog"},
       {"out/ROM.BIN", "out/ROM.HEX", "prog.asm", "prog.lst"}},
      {"prog.asm", {"--bin=rom.img", "prog"}, {"prog.asm", "prog.lst", "prog.obj", "rom.img"}},
      {"prog.asm",
       {"--bin", "-O", "prog"},
       {"CODE.BIN", "CODE.SEG", "DATA.BIN", "DATA.SEG", "prog.asm", "prog.lst"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("out"));
    writeFile(dir.file(c.source), " NOP\n .SEGMENT DATA,100H\n DATA\n .DB 1\n");
    RunResult r = runAsm180(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << r.out << r.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file())
        files.push_back(std::filesystem::relative(entry.path(), dir.path()).generic_string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files) << c.args[1];
  }
}

// A bad option or one that cannot stand with the command ends the run before anything is
// read or written; an error that only the source shows is fatal before any output is replaced.
TEST(BinaryImages, BadOptionsStopTheRunAndNothingIsLost) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status = 2;
  } cases[] = {
      {{"--bin", "--fill=256"},
       "asm180: --fill: invalid value '256'; expected a byte, 0 to 255 (decimal, 0x hex or hex "
       "with H: 255, 0xFF, 0FFH)\n"},
      {{"--bin", "--fill=-1"},
       "asm180: --fill: invalid value '-1'; expected a byte, 0 to 255 (decimal, 0x hex or hex "
       "with H: 255, 0xFF, 0FFH)\n"},
      {{"--bin", "--fill=0x"},
       "asm180: --fill: invalid value '0x'; expected a byte, 0 to 255 (decimal, 0x hex or hex "
       "with H: 255, 0xFF, 0FFH)\n"},
      {{"--bin", "--fill=1G0H"},
       "asm180: --fill: invalid value '1G0H'; expected a byte, 0 to 255 (decimal, 0x hex or hex "
       "with H: 255, 0xFF, 0FFH)\n"},
      {{"--bin", "--bin-range=8,4"},
       "asm180: --bin-range: invalid value '8,4'; START must be below END\n"},
      {{"--bin", "--bin-range=4,4"},
       "asm180: --bin-range: invalid value '4,4'; START must be below END\n"},
      {{"--bin", "--bin-range=0,70000"},
       "asm180: --bin-range: invalid value '0,70000'; END may be at most 65536 (0x10000), the end "
       "of the address space\n"},
      {{"--bin", "--bin-range=0x100"},
       "asm180: --bin-range: invalid value '0x100'; expected START,END: the addresses from START "
       "up to but not including END, at most 65536 (decimal, 0x hex or hex with H: 0,0x8000 or "
       "0,8000H)\n"},
      {{"--bin="}, "asm180: --bin: invalid value ''; expected a file name, or no \"=\" at all\n"},
      {{"--bin", "rom.bin"}, ""},  // FILE only after "=": rom.bin is a second source name
      {{"--fill=0"}, "asm180: --fill: needs --bin\n"},
      {{"--bin-range=0,10"}, "asm180: --bin-range: needs --bin\n"},
      {{"--bin", "-A"}, "asm180: --bin: needs the assembler, which -A turns off\n"},
      {{"--bin=rom.bin", "-O"},
       "asm180: --bin: names one image, and -O asks for one per segment\n"},
      {{"--bin=prog.asm"}, "asm180: --bin: 'prog.asm' is the source file\n"},
      {{"--bin=prog.lst"}, "asm180: --bin: 'prog.lst' is also the listing\n"},
      {{"--bin=prog.obj"}, "asm180: --bin: 'prog.obj' is also the object file\n"},
      {{"--bin", "--output=prog.bin"}, "asm180: --bin: 'prog.bin' is also the object file\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string source = " NOP\n";
    writeFile(dir.file("prog.asm"), source);
    writeFile(dir.file("prog.bin"), "old");
    std::vector<std::string> args = c.args;
    args.push_back("prog");
    RunResult r = runAsm180(dir.path(), args);
    if (c.err.empty()) {  // the command itself is refused
      EXPECT_NE(r.status, 0) << c.args[0];
    } else {
      EXPECT_EQ(r.status, c.status) << c.args[0] << r.out;
      EXPECT_EQ(r.err, c.err + "Try 'asm180 --help'.\n") << c.args[0];
    }
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"prog.asm", "prog.bin"})) << c.args[0];
    EXPECT_EQ(readFile(dir.file("prog.bin")), "old");
    EXPECT_EQ(readFile(dir.file("prog.asm")), source);
  }
}

// A .COMMAND that turns on segment files while --bin names one image: fatal once pass 2 sees
// it, before any output replaces a file.
TEST(BinaryImages, OneImageNamedForASourceThatMakesSegmentFilesIsFatal) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), " .COMMAND -O\n NOP\n .SEGMENT DATA,100H\n DATA\n .DB 1\n");
  writeFile(dir.file("rom.bin"), "old");
  RunResult r = runAsm180(dir.path(), {"--bin=rom.bin", "prog"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.err,
            "asm180: fatal: .COMMAND -O asks for one file per segment, but --bin names one image, "
            "rom.bin\n");
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"prog.asm", "rom.bin"}));
  EXPECT_EQ(readFile(dir.file("rom.bin")), "old");
}

}  // namespace
}  // namespace asm180::test
