#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expr_fixture.h"
#include "outputs/listing.h"
#include "outputs/object_file.h"
#include "pass/fixup.h"

namespace asm180::test {
namespace {

// Pass 1 writes records by hand; pass 2 replays them through handleRecord.
class RecordRun : public ExprFixture {
 public:
  using ExprFixture::ExprFixture;

  // A RecFixup record of the code with one or two fields, whose expressions are those of the
  // source line, all deferred on the unknown symbols LAB and MAB.
  void writeFixup(const std::vector<uint8_t>& code, const std::vector<Field>& fields) {
    const auto length = static_cast<uint8_t>(code.size());
    ExprResult first = p1->parseOperand();
    ASSERT_FALSE(first.evaluated);
    if (fields.size() == 1)
      return p1->records.fixup(code.data(), length, fields[0], std::move(first));
    p1->nextToken();
    ExprResult second = p1->parseOperand();
    ASSERT_FALSE(second.evaluated);
    p1->records.fixup(code.data(), length, fields[0], std::move(first), fields[1],
                      std::move(second));
  }

  void setSymbol(const std::string& name, uint16_t value) {
    SymbolRecord* s = symbol(name);
    s->value = value;
    s->valueKnown = true;
  }

  // Pass 1 ends, and pass 2 takes over its records.
  Pass2& pass2() {
    if (!p2) {
      finishPass1();
      p2 = std::make_unique<Pass2>(*run, std::move(passFile()), input);
    }
    return *p2;
  }

  void replay(uint16_t counter = 0) {
    Pass2& st = pass2();
    run->diagnostics.count = 0;
    run->names.objectName = "T.OBJ";
    object.start(st.context);
    st.codeOutputs.push_back(&object);
    st.pass2Counter = st.codeAddress = counter;
    st.pass2Running = true;
    for (int guard = 0; st.pass2Running; ++guard) {
      ASSERT_LT(guard, 100000);
      handleRecord(st, st.records.byte());
    }
  }

  std::vector<uint8_t> code() const {
    const size_t shown = std::min<size_t>(p2->line.codeCount, kCodeFieldBytes);
    return std::vector<uint8_t>(p2->line.code.begin(), p2->line.code.begin() + shown);
  }

  // The object file's records, one text per line.
  std::vector<std::string> objectRecords() {
    handOverCode(*p2);
    object.complete();
    object.commit();
    std::vector<std::string> lines;
    std::string text = readFile("T.OBJ"), line;
    for (char c : text) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  std::unique_ptr<host::File> input;  // the source again, for the listing
  ObjectFile object;
  ListingFile listing;
  std::unique_ptr<Pass2> p2;
};

// Code with fields as pass 1 writes it: the bytes with the fields at zero, the fields in the
// order their expressions were stored.
struct HandlerCase {
  std::vector<uint8_t> code;
  std::vector<Field> fields;
  uint16_t counter;  // pass2Counter when the record is handled
  std::vector<uint16_t> values;  // of the stored expressions, in order
  std::vector<uint8_t> bytes;
  DiagList diagnostics;
};

using K = FixupKind;

const HandlerCase kHandlerCases[] = {
    // Relative distance from the address after the displacement byte.
    {{0x18, 0}, {{K::Relative, 1}}, 0x0100, {0x0102}, {0x18, 0x00}, {}},
    {{0x18, 0}, {{K::Relative, 1}}, 0x8000, {0x8010}, {0x18, 0x0E}, {}},
    {{0x10, 0}, {{K::Relative, 1}}, 0xFFF0, {0x0005}, {0x10, 0x13}, {}},
    {{0x18, 0}, {{K::Relative, 1}}, 0x0100, {0x0082}, {0x18, 0x80}, {}},
    {{0x18, 0},
     {{K::Relative, 1}},
     0x0100,
     {0x0182},
     {0x18, 0x80},
     {{"expression must be in range -128 to +127", 0}}},
    {{0x38, 0},
     {{K::Relative, 1}},
     0x0100,
     {0x0081},
     {0x38, 0x7F},
     {{"expression must be in range -128 to +127", 0}}},
    // RST: below 64 and a multiple of 8.
    {{0xC7}, {{K::Restart, 0}}, 0, {0x38}, {0xFF}, {}},
    {{0xC7}, {{K::Restart, 0}}, 0, {9}, {0xCF}, {{"expression out of range", 0}}},
    {{0xC7}, {{K::Restart, 0}}, 0, {0x40}, {0xC7}, {{"expression out of range", 0}}},
    // IM 0, 1, 2; anything else is mode 0 with warning 38.
    {{0xED, 0}, {{K::InterruptMode, 1}}, 0, {0}, {0xED, 0x46}, {}},
    {{0xED, 0}, {{K::InterruptMode, 1}}, 0, {1}, {0xED, 0x56}, {}},
    {{0xED, 0}, {{K::InterruptMode, 1}}, 0, {2}, {0xED, 0x5E}, {}},
    {{0xED, 0},
     {{K::InterruptMode, 1}},
     0,
     {3},
     {0xED, 0x46},
     {{"expression must be in range 1 to 7", 0}}},
    {{0xED, 0},
     {{K::InterruptMode, 1}},
     0,
     {0xFFFF},
     {0xED, 0x46},
     {{"expression must be in range 1 to 7", 0}}},
    // BIT, SET, RES: the bit number goes into the opcode.
    {{0x40}, {{K::BitNumber, 0}}, 0, {3}, {0x58}, {}},
    {{0xC6}, {{K::BitNumber, 0}}, 0, {7}, {0xFE}, {}},
    {{0x40}, {{K::BitNumber, 0}}, 0, {8}, {0x40}, {{"expression out of range", 0}}},
    {{0x40}, {{K::BitNumber, 0}}, 0, {0xFFFF}, {0x78}, {{"expression out of range", 0}}},
    // Indexed BIT: bit number, then displacement; the displacement is checked first.
    {{0xDD, 0xCB, 0, 0x46},
     {{K::BitNumber, 3}, {K::Displacement, 2}},
     0,
     {2, 5},
     {0xDD, 0xCB, 0x05, 0x56},
     {}},
    {{0xFD, 0xCB, 0, 0x46},
     {{K::BitNumber, 3}, {K::Displacement, 2}},
     0,
     {9, 200},
     {0xFD, 0xCB, 0xC8, 0x4E},
     {{"expression must be in range -128 to +127", 0}, {"expression out of range", 0}}},
    // Byte operands and their ranges; the low byte is emitted anyway.
    {{0}, {{K::Byte, 0}}, 0, {300}, {0x2C}, {{"expression must be in range -128 to 255", 0}}},
    {{0},
     {{K::Byte, 0}},
     0,
     {static_cast<uint16_t>(-129)},
     {0x7F},
     {{"expression must be in range -128 to 255", 0}}},
    {{0}, {{K::Byte, 0}}, 0, {static_cast<uint16_t>(-128)}, {0x80}, {}},
    {{0}, {{K::Byte, 0}}, 0, {255}, {0xFF}, {}},
    {{0x3E, 0},
     {{K::Byte, 1}},
     0,
     {0x100},
     {0x3E, 0x00},
     {{"expression must be in range -128 to 255", 0}}},
    {{0xD3, 0}, {{K::Port, 1}}, 0, {255}, {0xD3, 0xFF}, {}},
    {{0xD3, 0},
     {{K::Port, 1}},
     0,
     {0xFFFF},
     {0xD3, 0xFF},
     {{"expression must be in range 0 to 255", 0}}},
    {{0xD3, 0},
     {{K::Port, 1}},
     0,
     {256},
     {0xD3, 0x00},
     {{"expression must be in range 0 to 255", 0}}},
    {{0x7E, 0}, {{K::Displacement, 1}}, 0, {static_cast<uint16_t>(-128)}, {0x7E, 0x80}, {}},
    {{0x7E, 0},
     {{K::Displacement, 1}},
     0,
     {128},
     {0x7E, 0x80},
     {{"expression must be in range -128 to +127", 0}}},
    {{0xFD, 0x7E, 0}, {{K::Displacement, 2}}, 0, {5}, {0xFD, 0x7E, 0x05}, {}},
    // Words in both byte orders.
    {{0xC3, 0, 0}, {{K::WordLoHi, 1}}, 0, {0x1234}, {0xC3, 0x34, 0x12}, {}},
    {{0, 0}, {{K::WordHiLo, 0}}, 0, {0x1234}, {0x12, 0x34}, {}},
    {{0, 0}, {{K::WordLoHi, 0}}, 0, {0x1234}, {0x34, 0x12}, {}},
};

TEST(RecordHandlers, DeferredOperandsAreCompletedAndChecked) {
  for (const HandlerCase& c : kHandlerCases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code[0]} << " value " << c.values[0]);
    RecordRun run(c.values.size() == 1 ? "LAB\n" : "LAB,MAB\n");
    run.writeFixup(c.code, c.fields);
    run.setSymbol("LAB", c.values[0]);
    if (c.values.size() > 1) run.setSymbol("MAB", c.values[1]);
    run.replay(c.counter);
    EXPECT_EQ(run.code(), c.bytes);
    EXPECT_EQ(run.diagnostics(), c.diagnostics);
    EXPECT_EQ(run.p2->pass2Counter, static_cast<uint16_t>(c.counter + c.bytes.size()));
  }
}

TEST(RecordHandlers, EachRecordTakesTheExpressionItNames) {
  // The first expression is kept, but no record takes it: the records after it still get
  // their own.
  RecordRun run("LAB,LAB+1,LAB+2\n");
  ASSERT_FALSE(run.parse().evaluated);
  run.p1->nextToken();
  run.p1->records.valueExpr(run.p1->parseOperand());
  run.p1->nextToken();
  run.writeFixup({0x3E, 0}, {{K::Byte, 1}});
  run.setSymbol("LAB", 5);
  run.replay();
  EXPECT_EQ(run.p2->shownValue, 6);
  EXPECT_EQ(run.code(), (std::vector<uint8_t>{0x3E, 7}));
  EXPECT_TRUE(run.diagnostics().empty());
}

// The classic console and the listing show a range warning of pass 2 without a column; the
// gnu form places it at the field's operand, as pass 1 places the same warning.
TEST(RecordHandlers, RangeWarningsArePlacedAtTheirOperands) {
  RecordRun one("LAB\n");
  one.writeFixup({0x3E, 0}, {{K::Byte, 1, 17}});
  one.setSymbol("LAB", 300);
  one.replay();
  EXPECT_EQ(one.diagnostics(), (DiagList{{"expression must be in range -128 to 255", 0}}));
  EXPECT_EQ(one.run->diagnostics.placeColumns[0], 17);

  RecordRun two("LAB,MAB\n");
  two.writeFixup({0xDD, 0xCB, 0, 0x46}, {{K::BitNumber, 3, 15}, {K::Displacement, 2, 23}});
  two.setSymbol("LAB", 9);
  two.setSymbol("MAB", 200);
  two.replay();
  EXPECT_EQ(two.diagnostics(), (DiagList{{"expression must be in range -128 to +127", 0},
                                          {"expression out of range", 0}}));
  EXPECT_EQ(two.run->diagnostics.placeColumns[0], 23);
  EXPECT_EQ(two.run->diagnostics.placeColumns[1], 15);
}

TEST(RecordHandlers, OriginAndReservationsMoveTheObjectAddress) {
  RecordRun run;
  run.p1->records.literal({0xAA});
  run.p1->records.word(RecOrigin, 0x1234);
  run.p1->records.literal({0xBB});
  run.p1->records.word(RecReserveDs, 0x2000);
  run.p1->records.literal({0xCC});
  run.p1->records.word(RecReserveRs, 0x3000);
  run.p1->records.literal({0xDD});
  run.replay();
  EXPECT_EQ(run.p2->pass2Counter, 0x3001);
  EXPECT_EQ(run.p2->listingAddress, 0x1234) << "reservations keep the listing address";
  EXPECT_EQ(run.objectRecords(), (std::vector<std::string>{
                                     ":01000000AA55",
                                     ":01123400BBFE",
                                     ":01200000CC13",
                                     ":01300000DDF2",
                                     ":00000001FF",
                                 }));
}

TEST(RecordHandlers, SegmentSwitchesKeepEachSegmentsCounter) {
  RecordRun run;
  SymbolRecord* data = run.symbol("DATA");
  data->segmentIndex = 1;
  data->segmentOrigin = 0x8000;
  run.run->program.segments.SegmentTable[1] = data;
  run.p1->records.literal({0x01, 0x02});
  run.emitRecord(RecSegment, {1});
  run.p1->records.literal({0x03});
  run.emitRecord(RecSegment, {0});
  run.p1->records.literal({0x04});
  run.emitRecord(RecSegment, {1});
  run.emitRecord(RecSegment, {1});
  run.p1->records.literal({0x05});
  run.replay();
  EXPECT_EQ(run.run->program.segments.currentSegment, 1);
  EXPECT_EQ(run.p2->pass2Counter, 2);
  EXPECT_EQ(run.p2->activeSegmentBase, 0x8000);
  EXPECT_EQ(run.objectRecords(), (std::vector<std::string>{
                                     ":020000000102FB",
                                     ":01800000037C",
                                     ":0100020004F9",
                                     ":018001000579",
                                     ":00000001FF",
                                 }));
}

TEST(RecordHandlers, ValuesDiagnosticsAndUnknownTypes) {
  RecordRun run("LAB\n");
  run.p1->records.word(RecValue, 0xABCD);
  run.p1->records.valueExpr(run.p1->parseOperand());
  run.emitRecord(RecDiag, {36, 5});
  run.passFile().emitByte(11);   // not written by pass 1: reported
  run.passFile().emitByte(200);  // negative as a signed byte: reported
  run.passFile().emitByte(50);   // passed over silently
  run.p1->records.literal({0x77});
  run.setSymbol("LAB", 0x55);
  run.replay();
  EXPECT_TRUE(run.p2->valueShown);
  EXPECT_EQ(run.p2->shownValue, 0x55);
  EXPECT_EQ(run.diagnostics(),
            (DiagList{{"expression must be in range -128 to 255 (shown in pass 1)", 5}}));
  EXPECT_EQ(run.host.console.out,
            "loss of sync between first and second passes\n"
            "loss of sync between first and second passes\n");
  EXPECT_EQ(run.code(), (std::vector<uint8_t>{0x77}));
}

TEST(RecordHandlers, MoreThanEightBytesOnALineReachTheObjectFile) {
  RecordRun run;
  run.p1->records.literal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  run.replay();
  EXPECT_EQ(run.code(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(run.p2->pass2Counter, 10);
  EXPECT_EQ(run.objectRecords()[0], ":0A0000000102030405060708090ABF");
}

TEST(RecordHandlers, LineEndRecordsSelectTheListingLineForms) {
  RecordRun run("A\nB\nC\nD\n");
  run.p1->records.literal({0x3E, 0x01});
  run.emitRecord(RecLineEnd);
  run.p1->records.word(RecValue, 0x1234);
  run.emitRecord(RecLineHidden);  // no diagnostics: the source line is skipped
  run.emitRecord(RecDiag, {20, 0});
  run.emitRecord(RecLineHidden);  // with one: listed without its code
  run.p1->records.literal({0x11, 0x22});
  run.emitRecord(RecListContHidden);  // no diagnostics: the code field is dropped
  run.p1->records.literal({0x33});
  run.emitRecord(RecListCont);
  run.emitRecord(RecLineEnd);
  run.run->names.listingName = "T.LST";
  Pass2& p2 = run.pass2();
  run.input = std::move(run.p1->lexer.reader().file);
  run.listing.start(p2.context);
  p2.lineOutputs.push_back(&run.listing);
  run.listing.begin();
  run.replay();
  EXPECT_FALSE(run.p2->valueShown) << "a hidden line does not pass its value on";
  run.listing.complete();
  run.listing.commit();
  EXPECT_EQ(readFile("T.LST"),
            "000001 0000 3E01             A\r\n"
            "000003                       C\r\n"
            "  *****  Warning  ***** undefined opcode\r\n"
            "       0004 33              \r\n"
            "000004 0005                  D\r\n");
}

struct LineEndCase {
  bool listingOn, prevListed;
  uint8_t lineRecordType;
  bool dataContinued, diagnostic;
  uint8_t expected;
};

const LineEndCase kLineEndCases[] = {
    {true, true, 20, false, false, 20},
    {false, true, 20, false, false, 24},
    {true, false, 20, false, false, 24},  // the line that turned the listing on
    {false, true, 19, false, false, 19},
    {false, true, 25, false, false, 25},
    {false, true, 20, false, true, 20},   // a line with diagnostics is listed in full
    {true, true, 24, false, true, 20},
    {true, true, 19, true, true, 19},     // but not the last line of a data statement
    {false, true, 20, true, true, 24},
};

TEST(FinishLine, ChoosesTheLineEndRecord) {
  for (const LineEndCase& c : kLineEndCases) {
    SCOPED_TRACE(testing::Message() << c.listingOn << c.prevListed << int{c.lineRecordType}
                                    << c.dataContinued << c.diagnostic);
    ExprFixture f("\nNOP\n");
    f.run->switches.listingOn = c.listingOn;
    f.p1->prevListed = c.prevListed;
    f.p1->lineRecordType = static_cast<RecordType>(c.lineRecordType);
    f.p1->dataContinued = c.dataContinued;
    if (c.diagnostic) f.run->diagnostics.add(20, 0);
    finishLine(*f.run, *f.p1);
    f.finishPass1();
    if (c.diagnostic) {
      EXPECT_EQ(f.readPassByte(), RecDiag);
      EXPECT_EQ(f.readPassByte(), 20);
      EXPECT_EQ(f.readPassByte(), 0);
    }
    EXPECT_EQ(f.readPassByte(), c.expected);
    EXPECT_EQ(f.readPassByte(), RecEnd);
    EXPECT_EQ(f.p1->prevListed, c.listingOn);
    EXPECT_FALSE(f.p1->dataContinued);
    EXPECT_EQ(f.run->diagnostics.count, 0);
    EXPECT_EQ(f.p1->code(), TokNOP) << "the first token of the next line is current";
  }
}

TEST(FinishLine, SurplusTokensDrawWarning7AndAreSkipped) {
  ExprFixture f("  1 2 (3\nNOP\n");
  f.p1->nextToken();  // the statement used "1"
  finishLine(*f.run, *f.p1);
  f.finishPass1();
  for (int b : {int{RecDiag}, 7, 5, int{RecLineEnd}, int{RecEnd}}) EXPECT_EQ(f.readPassByte(), b);
  EXPECT_EQ(f.p1->code(), TokNOP);
  EXPECT_EQ(f.p1->column(), 3) << "NOP read in column 1 to 3";
}

}  // namespace
}  // namespace asm180::test
