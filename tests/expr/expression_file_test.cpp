#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"

namespace asm180::test {
namespace {

// "LAB+k" with LAB unknown is stored as 4 elements: start, LAB, k, +.
std::string deferredList(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += (k == 0 ? "LAB+" : ",LAB+") + std::to_string(k);
  return text + "\n";
}

void parseList(ExprFixture& f, int count) {
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      ASSERT_EQ(f.p1->code(), TokComma);
      f.p1->nextToken();
    }
    ASSERT_FALSE(f.parse().evaluated);
  }
}

TEST(ExpressionFile, NothingDeferredCreatesNoFile) {
  ExprFixture f("1+2,3*4\n");
  f.parse();
  f.p1->nextToken();
  f.parse();
  f.finishPass1();
  EXPECT_FALSE(f.run->expressions.spilled);
  EXPECT_TRUE(f.temporaryFiles().empty());
}

TEST(ExpressionFile, SpillsAcrossBlocksAndReadsBackInOrder) {
  // Expression 256 starts at index 1020 and is being parsed when the block fills up.
  const int count = 700;
  ExprFixture f(deferredList(count));
  parseList(f, 256);
  ExpressionFile& ef = f.run->expressions;
  EXPECT_TRUE(ef.spilled);
  EXPECT_EQ(ef.startIndex, 0) << "the expression being parsed moved to the fresh block";
  EXPECT_EQ(ef.writeIndex, 4);
  auto files = f.temporaryFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("z1z1z1z1.", 0), 0u) << files[0];
  f.p1->nextToken();
  parseList(f, count - 256);

  SymbolRecord* l = f.symbol("LAB");
  l->value = 1000;
  l->valueKnown = true;
  f.finishPass1();
  for (int k = 0; k < count; ++k) ASSERT_EQ(f.run->expressions.evaluateNext(), 1000 + k) << k;
  EXPECT_TRUE(f.diagnostics().empty());

  f.run->expressions.removeFile();
  EXPECT_TRUE(f.temporaryFiles().empty());
}

TEST(ExpressionFile, KnownOperandsBetweenDeferredOnesLeaveTheStoreInStep) {
  // Per round: LAB (2 elements), 7, k+LAB (4 elements), 7, so the known operands meet the
  // block's end at every even distance from it, including the ones where storing them
  // would spill the block.
  const int rounds = 400;
  std::string text;
  for (int k = 0; k < rounds; ++k)
    text += (k == 0 ? "" : ",") + std::string("LAB,7,") + std::to_string(k) + "+LAB,7";
  ExprFixture f(text + "\n");
  for (int item = 0; item < 4 * rounds; ++item) {
    if (item > 0) {
      ASSERT_EQ(f.p1->code(), TokComma) << item;
      f.p1->nextToken();
    }
    Parsed r = f.parse();
    if (item % 2 == 1) {
      ASSERT_TRUE(r.evaluated) << item;
      ASSERT_EQ(r.value, 7) << item;
    } else {
      ASSERT_FALSE(r.evaluated) << item;
    }
  }
  EXPECT_TRUE(f.run->expressions.spilled);
  SymbolRecord* l = f.symbol("LAB");
  l->value = 1000;
  l->valueKnown = true;
  f.finishPass1();
  for (int k = 0; k < rounds; ++k) {
    ASSERT_EQ(f.run->expressions.evaluateNext(), 1000) << k;
    ASSERT_EQ(f.run->expressions.evaluateNext(), 1000 + k) << k;
  }
  EXPECT_TRUE(f.diagnostics().empty());
}

TEST(ExpressionFile, ReadingPastTheLastExpressionLosesSyncOnce) {
  for (int count : {3, 400}) {  // in memory, and spilled to the file
    ExprFixture f(deferredList(count));
    parseList(f, count);
    f.symbol("LAB")->valueKnown = true;
    f.finishPass1();
    for (int k = 0; k < count; ++k) ASSERT_EQ(f.run->expressions.evaluateNext(), k);
    EXPECT_EQ(f.run->expressions.evaluateNext(), 0);
    EXPECT_EQ(f.run->expressions.evaluateNext(), 0);
    EXPECT_EQ(f.diagnostics(), (DiagList{{"exprlist lost sync--assembler failure", 0}})) << count;
  }
}

TEST(ExpressionFile, EachExpressionIsFoundByItsId) {
  for (int count : {5, 400}) {  // in memory, and spilled to the file
    SCOPED_TRACE(count);
    ExprFixture f(deferredList(count));
    parseList(f, count);
    f.symbol("LAB")->valueKnown = true;
    f.finishPass1();
    ExpressionFile& ef = f.run->expressions;
    EXPECT_EQ(ef.evaluateStored(1), 1);
    // One read already is lost sync, but the expressions after it are still found.
    EXPECT_EQ(ef.evaluateStored(0), 0);
    EXPECT_EQ(f.diagnostics(), (DiagList{{"exprlist lost sync--assembler failure", 0}}));
    // Only every other one is asked for: those between are passed over.
    for (int k = 3; k < count; k += 2) ASSERT_EQ(ef.evaluateStored(static_cast<uint32_t>(k)), k);
    EXPECT_EQ(f.diagnostics().size(), 1u);
    // Past the last one, sync is lost once and for all.
    EXPECT_EQ(ef.evaluateStored(static_cast<uint32_t>(count)), 0);
    EXPECT_EQ(ef.evaluateStored(static_cast<uint32_t>(count + 1)), 0);
    EXPECT_EQ(f.diagnostics(), (DiagList{{"exprlist lost sync--assembler failure", 0},
                                        {"exprlist lost sync--assembler failure", 0}}));
  }
}

TEST(ExpressionFile, DeferredEquateAssignsEverySymbolInPass2) {
  ExprFixture f("LATER*2\n");
  ASSERT_FALSE(f.parse().evaluated);
  SymbolRecord* a = f.symbol("A1");
  SymbolRecord* b = f.symbol("B1");
  SymbolRecord* c = f.symbol("C1");
  for (SymbolRecord* s : {a, b, c}) f.run->expressions.appendAssignment(s, 0);
  EXPECT_EQ(f.run->expressions.writeIndex, 7);
  SymbolRecord* later = f.symbol("LATER");
  later->value = 21;
  later->valueKnown = true;
  f.finishPass1();
  EXPECT_EQ(f.run->expressions.evaluateNext(), 42);
  for (SymbolRecord* s : {a, b, c}) {
    EXPECT_TRUE(s->valueKnown);
    EXPECT_EQ(s->value, 42);
  }
}

TEST(ExpressionFile, AssignmentCarriedAcrossTheBlockBoundary) {
  // 255 expressions fill indices 0 to 1019; -LAB takes 1020 to 1022. Its assignment finds the
  // block full, and the deferred expression moves into the next block together with it.
  std::string text = deferredList(255);
  text.pop_back();
  ExprFixture f(text + ",-LAB\n");
  parseList(f, 255);
  ExpressionFile& ef = f.run->expressions;
  ASSERT_EQ(ef.writeIndex, 1020);
  f.p1->nextToken();
  ASSERT_FALSE(f.parse().evaluated);
  ASSERT_EQ(ef.writeIndex, 1023);
  SymbolRecord* x = f.symbol("X");
  f.run->expressions.appendAssignment(x, 0);
  EXPECT_TRUE(ef.spilled);
  EXPECT_EQ(ef.startIndex, 0);
  EXPECT_EQ(ef.writeIndex, 4);

  SymbolRecord* l = f.symbol("LAB");
  l->value = 7;
  l->valueKnown = true;
  f.finishPass1();
  for (int k = 0; k < 255; ++k) ASSERT_EQ(f.run->expressions.evaluateNext(), 7 + k);
  EXPECT_EQ(f.run->expressions.evaluateNext(), static_cast<uint16_t>(-7));
  EXPECT_TRUE(x->valueKnown);
  EXPECT_EQ(x->value, static_cast<uint16_t>(-7));
  EXPECT_TRUE(f.diagnostics().empty());
}

TEST(ExpressionFile, ExpressionFillingAWholeBlockStaysIntact) {
  // -LAB followed by 510 times +1 is exactly 1023 elements: it fills a block alone, after the
  // block holding the expressions before it has been spilled.
  std::string big = "-LAB";
  for (int i = 0; i < 510; ++i) big += "+1";
  ExprFixture f("LAB+1," + big + ",LAB+2\n");
  ASSERT_FALSE(f.parse().evaluated);
  f.p1->nextToken();
  ASSERT_FALSE(f.parse().evaluated);
  ExpressionFile& ef = f.run->expressions;
  EXPECT_EQ(ef.startIndex, 0);
  EXPECT_EQ(ef.writeIndex, 1023);
  // No room is left for an assignment to it: error 21, the expression itself is kept.
  SymbolRecord* x = f.symbol("X");
  f.run->expressions.appendAssignment(x, 0);
  EXPECT_EQ(f.diagnostics(), (DiagList{{"exprlist lost sync--assembler failure", 0}}));
  f.p1->nextToken();
  ASSERT_FALSE(f.parse().evaluated);

  SymbolRecord* l = f.symbol("LAB");
  l->value = 100;
  l->valueKnown = true;
  f.finishPass1();
  EXPECT_EQ(f.run->expressions.evaluateNext(), 101);
  EXPECT_EQ(f.run->expressions.evaluateNext(), static_cast<uint16_t>(-100 + 510));
  EXPECT_EQ(f.run->expressions.evaluateNext(), 102);
  EXPECT_FALSE(x->valueKnown);
  EXPECT_EQ(f.diagnostics().size(), 1u) << "pass 2 stays in step";
}

// A block of expressions lost on a full disk would give pass 2 wrong values: the run stops,
// with the file's name and the system's reason.
TEST(ExpressionFile, ShortWriteIsFatal) {
  ExprFixture f(deferredList(300));
  f.host.fs.writeLimit["z1z1z1z1"] = 100;
  try {
    parseList(f, 300);
    FAIL() << "no fatal error";
  } catch (const host::FatalError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("z1z1z1z1.", 0), 0u) << what;
    EXPECT_EQ(what.substr(what.find(".tmp")), ".tmp: No space left on device");
  }
  EXPECT_TRUE(f.diagnostics().empty());
}

}  // namespace
}  // namespace asm180::test
