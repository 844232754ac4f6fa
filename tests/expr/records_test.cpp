#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/listing.h"
#include "asm/object_writer.h"
#include "expr/records.h"
#include "expr_fixture.h"

namespace asm180::test {
namespace {

// Pass 1 writes records by hand; pass 2 replays them through handleRecord.
class RecordRun : public ExprFixture {
 public:
  using ExprFixture::ExprFixture;

  // Stores the expressions of the source line, all deferred on the unknown symbols LAB and MAB.
  void storeExpressions(int count) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) nextToken(*st);
      ASSERT_FALSE(parseExpression(*st).evaluated);
    }
  }

  void setSymbol(const std::string& name, uint16_t value) {
    SymbolRecord* s = symbol(name);
    s->value = value;
    s->valueKnown = true;
  }

  void replay(uint16_t counter = 0) {
    finishPass1();
    st->diagnostics.count = 0;
    names.objectName = "T.OBJ";
    openObjectOutput(*st);
    st->pass2Counter = counter;
    st->pass2Running = true;
    for (int guard = 0; st->pass2Running; ++guard) {
      ASSERT_LT(guard, 100000);
      st->recordType = readPassByte(*st);
      handleRecord(*st);
    }
  }

  std::vector<uint8_t> code() const {
    return std::vector<uint8_t>(st->codeBytes.begin(),
                                st->codeBytes.begin() + st->codeByteCount);
  }

  // The object file's records, one text per line.
  std::vector<std::string> objectRecords() {
    flushObjectRecord(*st);
    closeObjectOutput(*st);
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
};

struct HandlerCase {
  RecordType type;
  std::vector<uint8_t> payload;
  uint16_t counter;  // pass2Counter when the record is handled
  std::vector<uint16_t> values;  // of the stored expressions, in order
  std::vector<uint8_t> bytes;
  DiagList diagnostics;
};

const HandlerCase kHandlerCases[] = {
    // Relative distance from the address after the displacement byte.
    {RecRelative, {0x18}, 0x0100, {0x0102}, {0x18, 0x00}, {}},
    {RecRelative, {0x18}, 0x8000, {0x8010}, {0x18, 0x0E}, {}},
    {RecRelative, {0x10}, 0xFFF0, {0x0005}, {0x10, 0x13}, {}},
    {RecRelative, {0x18}, 0x0100, {0x0082}, {0x18, 0x80}, {}},
    {RecRelative, {0x18}, 0x0100, {0x0182}, {0x18, 0x80}, {{50, 0}}},
    {RecRelative, {0x38}, 0x0100, {0x0081}, {0x38, 0x7F}, {{50, 0}}},
    // RST: below 64 and a multiple of 8.
    {RecRestart, {0xC7}, 0, {0x38}, {0xFF}, {}},
    {RecRestart, {0xC7}, 0, {9}, {0xCF}, {{51, 0}}},
    {RecRestart, {0xC7}, 0, {0x40}, {0xC7}, {{51, 0}}},
    // IM 0, 1, 2; anything else is mode 0 with warning 38.
    {RecInterruptMode, {}, 0, {0}, {0xED, 0x46}, {}},
    {RecInterruptMode, {}, 0, {1}, {0xED, 0x56}, {}},
    {RecInterruptMode, {}, 0, {2}, {0xED, 0x5E}, {}},
    {RecInterruptMode, {}, 0, {3}, {0xED, 0x46}, {{38, 0}}},
    {RecInterruptMode, {}, 0, {0xFFFF}, {0xED, 0x46}, {{38, 0}}},
    // BIT, SET, RES: the bit number goes into the opcode.
    {RecBitOp, {0x40}, 0, {3}, {0x58}, {}},
    {RecBitOp, {0xC6}, 0, {7}, {0xFE}, {}},
    {RecBitOp, {0x40}, 0, {8}, {0x40}, {{51, 0}}},
    {RecBitOp, {0x40}, 0, {0xFFFF}, {0x78}, {{51, 0}}},
    // Indexed BIT: bit number, then displacement; the displacement is checked first.
    {RecBitIndexed, {0xDD, 0xCB, 0x46}, 0, {2, 5}, {0xDD, 0xCB, 0x05, 0x56}, {}},
    {RecBitIndexed, {0xFD, 0xCB, 0x46}, 0, {9, 200}, {0xFD, 0xCB, 0xC8, 0x4E},
     {{50, 0}, {51, 0}}},
    // Byte operands and their ranges; the low byte is emitted anyway.
    {RecExprByte, {}, 0, {300}, {0x2C}, {{36, 0}}},
    {RecExprByte, {}, 0, {static_cast<uint16_t>(-129)}, {0x7F}, {{36, 0}}},
    {RecExprByte, {}, 0, {static_cast<uint16_t>(-128)}, {0x80}, {}},
    {RecExprByte, {}, 0, {255}, {0xFF}, {}},
    {RecOpByte, {0x3E}, 0, {0x100}, {0x3E, 0x00}, {{36, 0}}},
    {RecOpPort, {0xD3}, 0, {255}, {0xD3, 0xFF}, {}},
    {RecOpPort, {0xD3}, 0, {0xFFFF}, {0xD3, 0xFF}, {{47, 0}}},
    {RecOpPort, {0xD3}, 0, {256}, {0xD3, 0x00}, {{47, 0}}},
    {RecOpDisp, {0x7E}, 0, {static_cast<uint16_t>(-128)}, {0x7E, 0x80}, {}},
    {RecOpDisp, {0x7E}, 0, {128}, {0x7E, 0x80}, {{50, 0}}},
    {RecPrefixDisp, {0xFD, 0x7E}, 0, {5}, {0xFD, 0x7E, 0x05}, {}},
    // Words in both byte orders.
    {RecOpWord, {0xC3}, 0, {0x1234}, {0xC3, 0x34, 0x12}, {}},
    {RecExprWordHiLo, {}, 0, {0x1234}, {0x12, 0x34}, {}},
    {RecExprWordLoHi, {}, 0, {0x1234}, {0x34, 0x12}, {}},
};

TEST(RecordHandlers, DeferredOperandsAreCompletedAndChecked) {
  for (const HandlerCase& c : kHandlerCases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " value " << c.values[0]);
    RecordRun run(c.values.size() == 1 ? "LAB\n" : "LAB,MAB\n");
    run.storeExpressions(static_cast<int>(c.values.size()));
    emitByte(*run.st, c.type);
    for (uint8_t b : c.payload) emitByte(*run.st, b);
    run.setSymbol("LAB", c.values[0]);
    if (c.values.size() > 1) run.setSymbol("MAB", c.values[1]);
    run.replay(c.counter);
    EXPECT_EQ(run.code(), c.bytes);
    EXPECT_EQ(run.diagnostics(), c.diagnostics);
    EXPECT_EQ(run.st->pass2Counter, static_cast<uint16_t>(c.counter + c.bytes.size()));
  }
}

TEST(RecordHandlers, OriginAndReservationsMoveTheObjectAddress) {
  RecordRun run;
  emitLiteral(*run.st, {0xAA});
  emitWordRecord(*run.st, RecOrigin, 0x1234);
  emitLiteral(*run.st, {0xBB});
  emitWordRecord(*run.st, RecReserveDs, 0x2000);
  emitLiteral(*run.st, {0xCC});
  emitWordRecord(*run.st, RecReserveRs, 0x3000);
  emitLiteral(*run.st, {0xDD});
  run.replay();
  EXPECT_EQ(run.st->pass2Counter, 0x3001);
  EXPECT_EQ(run.st->listingAddress, 0x1234) << "reservations keep the listing address";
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
  run.st->SegmentTable[1] = data;
  emitLiteral(*run.st, {0x01, 0x02});
  emitRecord(*run.st, RecSegment, {1});
  emitLiteral(*run.st, {0x03});
  emitRecord(*run.st, RecSegment, {0});
  emitLiteral(*run.st, {0x04});
  emitRecord(*run.st, RecSegment, {1});
  emitRecord(*run.st, RecSegment, {1});
  emitLiteral(*run.st, {0x05});
  run.replay();
  EXPECT_EQ(run.st->currentSegment, 1);
  EXPECT_EQ(run.st->pass2Counter, 2);
  EXPECT_EQ(run.st->activeSegmentBase, 0x8000);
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
  run.storeExpressions(1);
  emitWordRecord(*run.st, RecValue, 0xABCD);
  emitRecord(*run.st, RecValueExpr);
  emitRecord(*run.st, RecDiag, {36, 5});
  emitByte(*run.st, 11);   // not written by pass 1: reported
  emitByte(*run.st, 200);  // negative as a signed byte: reported
  emitByte(*run.st, 50);   // passed over silently
  emitLiteral(*run.st, {0x77});
  run.setSymbol("LAB", 0x55);
  run.replay();
  EXPECT_TRUE(run.st->valueShown);
  EXPECT_EQ(run.st->shownValue, 0x55);
  EXPECT_EQ(run.diagnostics(), (DiagList{{36 + 128, 5}}));
  EXPECT_EQ(run.host.console.out,
            "loss of sync between first and second passes\n"
            "loss of sync between first and second passes\n");
  EXPECT_EQ(run.code(), (std::vector<uint8_t>{0x77}));
}

TEST(RecordHandlers, MoreThanEightBytesOnALineReachTheObjectFile) {
  RecordRun run;
  emitLiteral(*run.st, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  run.replay();
  EXPECT_EQ(run.code(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(run.st->pass2Counter, 10);
  EXPECT_EQ(run.objectRecords()[0], ":0A0000000102030405060708090ABF");
}

TEST(RecordHandlers, LineEndRecordsSelectTheListingLineForms) {
  RecordRun run("A\nB\nC\nD\n");
  emitLiteral(*run.st, {0x3E, 0x01});
  emitRecord(*run.st, RecLineEnd);
  emitWordRecord(*run.st, RecValue, 0x1234);
  emitRecord(*run.st, RecLineHidden);  // no diagnostics: the source line is skipped
  emitRecord(*run.st, RecDiag, {20, 0});
  emitRecord(*run.st, RecLineHidden);  // with one: listed without its code
  emitLiteral(*run.st, {0x11, 0x22});
  emitRecord(*run.st, RecListContHidden);  // no diagnostics: the code field is dropped
  emitLiteral(*run.st, {0x33});
  emitRecord(*run.st, RecListCont);
  emitRecord(*run.st, RecLineEnd);
  run.names.listingName = "T.LST";
  run.st->listing.lineOnPage = 1;
  openListing(*run.st);
  resetSourceReader(*run.st);
  readChar(*run.st);
  run.replay();
  EXPECT_FALSE(run.st->valueShown) << "a hidden line does not pass its value on";
  closeListing(*run.st);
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
    f.options.listingOn = c.listingOn;
    f.st->prevListed = c.prevListed;
    f.st->lineRecordType = c.lineRecordType;
    f.st->dataContinued = c.dataContinued;
    if (c.diagnostic) addDiagnostic(*f.st, 20, 0);
    finishLine(*f.st);
    f.finishPass1();
    if (c.diagnostic) {
      EXPECT_EQ(readPassByte(*f.st), RecDiag);
      EXPECT_EQ(readPassByte(*f.st), 20);
      EXPECT_EQ(readPassByte(*f.st), 0);
    }
    EXPECT_EQ(readPassByte(*f.st), c.expected);
    EXPECT_EQ(readPassByte(*f.st), RecEnd);
    EXPECT_EQ(f.st->prevListed, c.listingOn);
    EXPECT_FALSE(f.st->dataContinued);
    EXPECT_EQ(f.st->diagnostics.count, 0);
    EXPECT_EQ(f.st->token.code, TokNOP) << "the first token of the next line is current";
  }
}

TEST(FinishLine, SurplusTokensDrawWarning7AndAreSkipped) {
  ExprFixture f("  1 2 (3\nNOP\n");
  nextToken(*f.st);  // the statement used "1"
  finishLine(*f.st);
  f.finishPass1();
  for (int b : {int{RecDiag}, 7, 5, int{RecLineEnd}, int{RecEnd}}) EXPECT_EQ(readPassByte(*f.st), b);
  EXPECT_EQ(f.st->token.code, TokNOP);
  EXPECT_EQ(f.st->columnCounter, 3) << "NOP read in column 1 to 3";
}

}  // namespace
}  // namespace asm180::test
