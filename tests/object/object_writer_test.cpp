// The object writer on its own: record texts, checksums, record breaks, segment files and
// the failures that end the run. Expected records are worked out by hand from the two
// formats; srec_info reads every file as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/run.h"
#include "host/guarded_file_system.h"
#include "outputs/object_file.h"
#include "srecord_check.h"
#include "test_support.h"

namespace asm180 {
namespace {

using test::readFile;

struct Writer {
  test::TempDir dir;
  test::ChangeDir cd{dir.path()};
  test::TestHost host;
  // The file system as a run's assembler sees it: no output may replace the source.
  host::GuardedFileSystem guard{host.fs};
  host::Host guardedHost{host.console, guard, host.clock};
  settings::Options settings;
  settings::FileNames given;
  AssemblerRun assembly{guardedHost, settings, given, "", false};
  std::unique_ptr<host::File> input;
  OutputContext context{
      guardedHost,      assembly.switches, assembly.names, assembly.runStamp,    assembly.program,
      assembly.symbols, nullptr,           nullptr,        assembly.diagnostics, input};
  ObjectFile object;
  settings::Options& options = assembly.switches;
  settings::FileNames& names = assembly.names;
  Segments& segments = assembly.program.segments;
  uint16_t counter = 0;  // the location counter
  uint16_t base = 0;     // the origin of the current segment

  Writer() {
    names.sourceName = "PROG.ASM";
    names.objectName = "PROG.OBJ";
    test::writeFile(dir.file("PROG.ASM"), " NOP\n");
    guard.noteSource(names.sourceName);
  }
  // As pass 2 starts and finishes its outputs.
  void open() {
    object.start(context);
    object.begin();
  }
  void close() {
    object.complete();
    object.commit();
  }
  // As the origin record does: a break in the addresses, then bytes from `address` on.
  void place(uint16_t address, const std::vector<uint8_t>& bytes) {
    object.counterMoved();
    counter = address;
    emit(bytes);
  }
  void emit(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      object.code(static_cast<uint16_t>(base + counter), &b, 1);
      counter = static_cast<uint16_t>(counter + 1);
    }
  }
  // As the segment-switch record does.
  void enterSegment(uint16_t number) {
    segments.SegmentTable[segments.currentSegment]->value = counter;
    segments.currentSegment = number;
    counter = segments.SegmentTable[number]->value;
    base = segments.SegmentTable[number]->segmentOrigin;
    object.segmentSwitched(static_cast<uint8_t>(number));
  }
  void expectReadable(const std::string& name) {
    EXPECT_EQ(test::srecordProblems(dir.file(name), options.objectFormat == 0), "") << name;
  }
};

SymbolRecord segmentRecord(const char* name, uint8_t number, uint16_t origin) {
  SymbolRecord r;
  r.name.fill(' ');
  for (size_t i = 0; name[i] != '\0' && i < r.name.size(); ++i) r.name[i] = name[i];
  r.code = SymbolCode::Segment;
  r.kind = kReservedWord;
  r.segmentIndex = number;
  r.segmentOrigin = origin;
  return r;
}

struct Piece {
  uint16_t address;
  std::vector<uint8_t> bytes;
};

struct SingleFileCase {
  const char* what;
  std::vector<Piece> pieces;
  uint16_t base;  // activeSegmentBase
  uint16_t endAddress;
  const char* intel;
  const char* motorola;
};

const SingleFileCase kSingleFileCases[] = {
    {"two bytes and an end address",
     {{0x0100, {0x3E, 0x01}}},
     0,
     0x0100,
     ":020100003E01BE\r\n:00010001FE\r\n",
     "S10501003E01BA\r\nS9030100FB\r\n"},
    {"no code at all", {}, 0, 0, ":00000001FF\r\n", "S9030000FC\r\n"},
    {"seventeen bytes give records of 16 and 1",
     {{0x0200,
       {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E,
        0x1F, 0x20}}},
     0,
     0,
     ":10020000101112131415161718191A1B1C1D1E1F76\r\n:0102100020CD\r\n:00000001FF\r\n",
     "S1130200101112131415161718191A1B1C1D1E1F72\r\nS104021020C9\r\nS9030000FC\r\n"},
    {"an origin change ends a short record",
     {{0x0300, {0xAA}}, {0x0400, {0xBB, 0xCC}}},
     0,
     0x1234,
     ":01030000AA52\r\n:02040000BBCC73\r\n:00123401B9\r\n",
     "S1040300AA4E\r\nS1050400BBCC6F\r\nS9031234B6\r\n"},
    {"a break at the next address still starts a record",
     {{0x8000, {0xC9}}, {0x8001, {0xC9}}},
     0,
     0,
     ":01800000C9B6\r\n:01800100C9B5\r\n:00000001FF\r\n",
     "S1048000C9B2\r\nS1048001C9B1\r\nS9030000FC\r\n"},
    // Readers would put the bytes after FFFF at 10000, not at 0000 where the program has them.
    {"a record never runs past FFFF",
     {{0xFFFE, {1, 2, 3, 4}}},
     0,
     0,
     ":02FFFE000102FE\r\n:020000000304F7\r\n:00000001FF\r\n",
     "S105FFFE0102FA\r\nS10500000304F3\r\nS9030000FC\r\n"},
    {"the bytes after FFFF fill a record of their own from 0000",
     {{0xFFF8, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23}}},
     0,
     0,
     ":08FFF800101112131415161765\r\n:0C00000018191A1B1C1D1E1F2021222392\r\n:00000001FF\r\n",
     "S10BFFF8101112131415161761\r\nS10F000018191A1B1C1D1E1F202122238E\r\nS9030000FC\r\n"},
    {"a full record that ends at FFFF is not split",
     {{0xFFF0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}},
     0,
     0,
     ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n:0100000010EF\r\n:00000001FF\r\n",
     "S113FFF0000102030405060708090A0B0C0D0E0F85\r\nS104000010EB\r\nS9030000FC\r\n"},
    {"segment base plus counter runs past FFFF",
     {{0x8FFF, {0xAA, 0xBB}}},
     0x7000,
     0,
     ":01FFFF00AA57\r\n:01000000BB44\r\n:00000001FF\r\n",
     "S104FFFFAA53\r\nS1040000BB40\r\nS9030000FC\r\n"},
    {"segment base plus counter wraps",
     {{0x9000, {0x76}}},
     0x7000,
     0,
     ":010000007689\r\n:00000001FF\r\n",
     "S10400007685\r\nS9030000FC\r\n"},
};

TEST(ObjectWriter, SingleFileRecordsInBothFormats) {
  for (const SingleFileCase& c : kSingleFileCases) {
    for (uint16_t format : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (format == 0 ? " (Intel)" : " (Motorola)"));
      Writer w;
      w.options.objectFormat = format;
      w.assembly.program.endAddress = c.endAddress;
      w.base = c.base;
      w.open();
      for (const Piece& p : c.pieces) w.place(p.address, p.bytes);
      w.close();
      EXPECT_EQ(readFile(w.dir.file("PROG.OBJ")), format == 0 ? c.intel : c.motorola);
      w.expectReadable("PROG.OBJ");
    }
  }
}

TEST(ObjectWriter, ManyRecordsAreWrittenWholeAndReadable) {
  Writer w;
  w.open();
  w.counter = 0;
  for (int i = 0; i < 40000; ++i) w.emit({static_cast<uint8_t>(i * 7)});
  w.close();
  std::string text = readFile(w.dir.file("PROG.OBJ"));
  // 2500 full records of 16 bytes, then the end record.
  ASSERT_EQ(text.size(), 2500u * 45 + 13);
  EXPECT_EQ(text.substr(0, 9), ":10000000");
  EXPECT_EQ(text.substr(2499 * 45, 9), ":109C3000");
  w.expectReadable("PROG.OBJ");
}

TEST(ObjectWriter, SegmentFileNames) {
  // Leading dots are dropped, an inner one stays, and the padding blanks do not reach the file
  // name.
  const std::pair<const char*, const char*> cases[] = {
      {".CODE", "CODE.SEG"}, {"RAMSEG", "RAMSEG.SEG"}, {"ABCDEFGH", "ABCDEFGH.SEG"},
      {"..X.Y", "X.Y.SEG"},  {"A", "A.SEG"},
  };
  for (auto [name, file] : cases) EXPECT_EQ(segmentFileName(segmentRecord(name, 1, 0)), file);
}

// .CODE, then RAMSEG at 8000H and DATA at 4000H, code added to each in several pieces.
struct ThreeSegments : Writer {
  SymbolRecord code = segmentRecord(".CODE", 0, 0);
  SymbolRecord ram = segmentRecord("RAMSEG", 1, 0x8000);
  SymbolRecord data = segmentRecord("DATA", 2, 0x4000);

  ThreeSegments() {
    segments.SegmentTable[0] = &code;
    segments.SegmentTable[1] = &ram;
    segments.SegmentTable[2] = &data;
    segments.lastSegmentNumber = 2;
    segments.multipleSegments = true;
    assembly.program.endAddress = 0x0100;
  }
  void run() {
    open();
    emit({0x00});
    enterSegment(1);
    emit({0x01, 0x02});
    enterSegment(0);
    emit({0x03});
    enterSegment(2);
    emit({0x04});
    enterSegment(1);
    emit({0x05});
    close();
  }
};

TEST(ObjectWriter, OneFilePerSegmentWithItsOwnEndRecord) {
  ThreeSegments w;
  w.options.singleObjectFile = false;
  w.run();
  EXPECT_EQ(readFile(w.dir.file("CODE.SEG")),
            "\r\n:0100000000FF\r\n:0100010003FB\r\n:00010001FE\r\n");
  EXPECT_EQ(readFile(w.dir.file("RAMSEG.SEG")),
            "\r\n:0280000001027B\r\n:018002000578\r\n:00010001FE\r\n");
  EXPECT_EQ(readFile(w.dir.file("DATA.SEG")), "\r\n:0140000004BB\r\n:00010001FE\r\n");
  EXPECT_FALSE(test::fileExists(w.dir.file("PROG.OBJ")));
  for (const char* name : {"CODE.SEG", "RAMSEG.SEG", "DATA.SEG"}) w.expectReadable(name);
}

TEST(ObjectWriter, SegmentsShareOneFileUnlessPerSegmentModeIsChosen) {
  // With O on, or without a .SEGMENT, every segment's records go to the object file in the
  // order the code was emitted.
  for (bool multiple : {true, false}) {
    // Each round leaves just one reason for a single file: first the option with .SEGMENT in use,
    // then no .SEGMENT with the option off.
    ThreeSegments w;
    w.segments.multipleSegments = multiple;
    w.options.singleObjectFile = multiple;
    w.run();
    EXPECT_EQ(readFile(w.dir.file("PROG.OBJ")),
              ":0100000000FF\r\n:0280000001027B\r\n:0100010003FB\r\n:0140000004BB\r\n"
              ":018002000578\r\n:00010001FE\r\n");
    EXPECT_FALSE(test::fileExists(w.dir.file("CODE.SEG")));
    w.expectReadable("PROG.OBJ");
  }
}

TEST(ObjectWriter, SegmentsWhoseNamesGiveOneFileShareIt) {
  ThreeSegments w;
  w.ram = segmentRecord("CODE", 1, 0x8000);  // CODE.SEG, like .CODE
  w.options.singleObjectFile = false;
  w.options.objectFormat = 1;
  w.run();
  // The two segments share one opening empty line and one end record, and their records alternate
  // in the order emitted.
  EXPECT_EQ(readFile(w.dir.file("CODE.SEG")),
            "\r\nS104000000FB\r\nS1058000010277\r\nS104000103F7\r\nS10480020574\r\nS9030100FB\r\n");
  EXPECT_EQ(readFile(w.dir.file("DATA.SEG")), "\r\nS104400004B7\r\nS9030100FB\r\n");
  w.expectReadable("CODE.SEG");
}

TEST(ObjectWriter, OutputThatWouldReplaceTheSourceStopsTheRun) {
  Writer w;
  w.names.objectName = "PROG.ASM";
  EXPECT_THROW(w.open(), host::FatalError);
  EXPECT_EQ(readFile(w.dir.file("PROG.ASM")), " NOP\n");

  ThreeSegments s;
  s.names.sourceName = "DATA.SEG";
  test::writeFile(s.dir.file("DATA.SEG"), "mine");
  s.guard.noteSource(s.names.sourceName);
  s.options.singleObjectFile = false;
  EXPECT_THROW(s.open(), host::FatalError);
  EXPECT_EQ(readFile(s.dir.file("DATA.SEG")), "mine");
}

TEST(ObjectWriter, FilesThatCannotBeWrittenAreFatal) {
  {
    Writer w;
    w.host.fs.cannotCreate = {"PROG.OBJ"};
    EXPECT_THROW(w.open(), host::FatalError);
  }
  {
    Writer w;
    w.host.fs.writeLimit["PROG.OBJ"] = 20;  // a full disk
    w.open();
    w.place(0, {1, 2, 3});
    try {
      w.close();
      ADD_FAILURE() << "a short write went unnoticed";
    } catch (const host::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("PROG.OBJ"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace asm180
