#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "expr/expression.h"
#include "expr/expression_file.h"
#include "lex/keywords.h"
#include "lex_fixture.h"

namespace asm180 {
namespace {

using enum TokenCode;

using test::LexFixture;
using test::trimmedName;

// Enters a name as a defined symbol of the program, one that the listing shows.
SymbolRecord* define(SymbolTable& table, const std::string& name) {
  SymbolRecord* r = table.lookup(makeSymbolName(name), true);
  r->code = SymbolCode::Symbol;
  r->defined = true;
  return r;
}

std::vector<std::string> listingOrder(SymbolTable& table) {
  std::vector<std::string> names;
  for (SymbolRecord* r : table.listedInOrder()) names.push_back(trimmedName(r->name));
  return names;
}

TEST(SymbolTable, LookupWithInsertionEntersOnceAndWithoutOnlyFinds) {
  SymbolTable table;
  table.clear();
  EXPECT_EQ(table.lookup(makeSymbolName("ALPHA"), false), nullptr);
  SymbolRecord* a = table.lookup(makeSymbolName("ALPHA"), true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(table.lookup(makeSymbolName("alpha"), true), a);
  EXPECT_EQ(table.lookup(makeSymbolName("ALPHA"), false), a);
  EXPECT_EQ(table.size(), 1u);
  // Significant to 8 characters.
  EXPECT_EQ(table.lookup(makeSymbolName("ABCDEFGHIJ"), true),
            table.lookup(makeSymbolName("ABCDEFGHXX"), true));
  EXPECT_EQ(table.size(), 2u);
  // Defaults of a new record; its index is its number.
  EXPECT_EQ(tokenCode(a->code), TokIdentifier);
  EXPECT_FALSE(a->defined);
  EXPECT_FALSE(a->valueKnown);
  EXPECT_TRUE(a->redefinable);
  EXPECT_EQ(a->level, 1);
  EXPECT_EQ(a->kind, kUserSymbol);
  EXPECT_FALSE(a->inSymbolFile);
  EXPECT_EQ(&table.record(a->index), a);
}

TEST(SymbolTable, RecordsStayInPlaceAsTheTableGrows) {
  SymbolTable table;
  table.clear();
  SymbolRecord* first = table.lookup(makeSymbolName("FIRST"), true);
  // Tokens and callers keep plain SymbolRecord pointers, so growth by 20000 names must not
  // relocate a record handed out earlier.
  for (int k = 0; k < 20000; ++k) table.lookup(makeSymbolName("S" + std::to_string(k)), true);
  EXPECT_EQ(table.lookup(makeSymbolName("FIRST"), false), first);
  for (int k = 0; k < 20000; k += 997) {
    SymbolRecord* r = table.lookup(makeSymbolName("S" + std::to_string(k)), false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(trimmedName(r->name), "S" + std::to_string(k));
    EXPECT_EQ(&table.record(r->index), r);
  }
  // FIRST plus S0 to S19999.
  EXPECT_EQ(table.size(), 20001u);
}

TEST(SymbolTable, ListingOrderIsByClassPairThenName) {
  SymbolTable table;
  table.clear();
  for (const char* n : {"ZETA", "ALPHA", "ZERO", "ZA"}) define(table, n);
  // Names only used, and reserved words, are not listed.
  table.lookup(makeSymbolName("USED"), true);
  loadKeywords(table);
  EXPECT_EQ(listingOrder(table), (std::vector<std::string>{"ALPHA", "ZA", "ZERO", "ZETA"}));

  // The classes, not the byte values, order the first two characters: "." and "_" are
  // both class 0, digits come before letters, and K (21) before L (23).
  table.clear();
  for (const char* n : {"X.", "X", "_A", ".Z", "A_", "AB", "A1", "K", "L", "9Z", "_"})
    define(table, n);
  EXPECT_EQ(listingOrder(table), (std::vector<std::string>{"_", "_A", ".Z", "9Z", "A_", "A1", "AB",
                                                           "K", "L", "X", "X."}));
}

TEST(SymbolTable, ListingOrderOfManyNamesSharingPrefixesIsTheOrderOfTheirKeys) {
  // Names of one to eight characters from a few classes, many sharing their first bytes or
  // their last, so that every byte position decides some pairs and some positions none.
  SymbolTable table;
  table.clear();
  const std::string alphabet = "._09AKLZ";
  uint32_t seed = 12345;
  std::vector<std::string> names;
  for (int k = 0; k < 3000; ++k) {
    std::string name;
    seed = seed * 1103515245u + 12345u;
    const size_t length = 1 + (seed >> 16) % 8;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      name += alphabet[(seed >> 16) % (i < 2 ? alphabet.size() : 2)];
    }
    define(table, name);
  }
  std::vector<std::string> expected;
  for (uint32_t i = 0; i < table.size(); ++i) expected.push_back(trimmedName(table.record(i).name));
  // By the classes of the first two characters (a blank after a one-character name), then by
  // the name padded with blanks as unsigned bytes.
  auto key = [](const std::string& n) {
    const std::string padded = n + std::string(8 - n.size(), ' ');
    return std::make_tuple(CharClass(padded[0]), CharClass(padded[1]), padded);
  };
  std::sort(expected.begin(), expected.end(),
            [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  EXPECT_EQ(listingOrder(table), expected);
}

// Collects the labels of the first line the way the statement start does.
void collectLabels(LexFixture& f) {
  f.lexer.nextToken();
  while (f.lexer.token().code == TokLabel) {
    // The label is queued from the current token, so this must come before nextToken replaces it.
    // When the loop ends, the first token after the labels is current, ready for parseOperand.
    f.p1.addPendingLabel();
    f.lexer.nextToken();
  }
}

TEST(PendingLabels, ThirtyThreeLabelsKeepTheFirst32) {
  std::string line;
  for (int k = 1; k <= 33; ++k) line += "L" + std::to_string(k) + ": ";
  LexFixture f(line + "NOP\n");
  collectLabels(f);
  EXPECT_EQ(f.p1.pendingLabels.count, 32);
  // The 33rd label, "L33:" in columns 152 to 155, has been read when warning 8 is given.
  EXPECT_EQ(f.diagnostics(), "too many labels on one line@155");
  f.p1.lineAddress = 0x1234;
  f.p1.definePendingLabels(true, false);
  EXPECT_EQ(f.p1.pendingLabels.count, 0);
  EXPECT_EQ(f.run.symbols.lookup(makeSymbolName("L32"), false)->value, 0x1234);
  EXPECT_EQ(f.run.symbols.lookup(makeSymbolName("L33"), false), nullptr);
}

TEST(PendingLabels, DefinitionSetsTheRecordAndRefusesARedefinition) {
  LexFixture f("FWD: X: X: LD: SHR: NOP\n");
  SymbolRecord* fwd = f.run.symbols.lookup(makeSymbolName("FWD"), true);
  fwd->code = SymbolCode::Symbol;  // used in an expression before its definition
  collectLabels(f);
  EXPECT_EQ(f.p1.pendingLabels.count, 5);
  f.p1.lineAddress = 0x0100;
  f.p1.definePendingLabels(true, false);
  // The second X (column 9) and LD (column 12) are refused at their own columns.
  EXPECT_EQ(f.diagnostics(), "attempt to redefine symbol@9 | attempt to redefine symbol@12");
  EXPECT_TRUE(fwd->defined && fwd->valueKnown && fwd->inSymbolFile);
  EXPECT_EQ(tokenCode(fwd->code), TokSymbol);
  EXPECT_EQ(fwd->value, 0x0100);
  EXPECT_FALSE(fwd->redefinable);
  SymbolRecord* ld = f.run.symbols.lookup(makeSymbolName("LD"), false);
  EXPECT_EQ(tokenCode(ld->code), TokLD);
  EXPECT_FALSE(ld->inSymbolFile);
  // A redefinable operator word becomes an ordinary symbol.
  SymbolRecord* shr = f.run.symbols.lookup(makeSymbolName("SHR"), false);
  EXPECT_EQ(tokenCode(shr->code), TokSymbol);
  EXPECT_EQ(shr->kind, kReservedWord);
  EXPECT_EQ(shr->value, 0x0100);

  // The first definition stays.
  f.run.diagnostics.count = 0;
  f.lexer.token().name = makeSymbolName("X");
  f.lexer.token().column = 3;
  f.p1.addPendingLabel();
  f.p1.lineAddress = 0x0200;
  f.p1.definePendingLabels(true, false);
  EXPECT_EQ(f.diagnostics(), "attempt to redefine symbol@3");
  EXPECT_EQ(f.run.symbols.lookup(makeSymbolName("X"), false)->value, 0x0100);
}

TEST(PendingLabels, SetSymbolsMayBeSetAgainEquatesMayNot) {
  LexFixture f("");
  auto define = [&](const char* name, uint16_t value, bool redefinable) {
    f.lexer.token().name = makeSymbolName(name);
    f.lexer.token().column = 1;
    f.p1.addPendingLabel();
    f.p1.lineAddress = value;
    f.p1.definePendingLabels(true, redefinable);
  };
  define("COUNT", 1, true);
  define("COUNT", 2, true);
  define("COUNT", 3, true);
  EXPECT_EQ(f.run.symbols.lookup(makeSymbolName("COUNT"), false)->value, 3);
  define("LIMIT", 10, false);
  define("LIMIT", 11, false);
  EXPECT_EQ(f.run.symbols.lookup(makeSymbolName("LIMIT"), false)->value, 10);
  EXPECT_EQ(f.diagnostics(), "attempt to redefine symbol@1");
}

TEST(PendingLabels, DeferredDefinitionsAreAssignedInPassTwo) {
  LexFixture f("EQ1: EQ2: X: UNDEF+1\n");
  SymbolRecord* x = f.run.symbols.lookup(makeSymbolName("X"), true);
  x->defined = true;
  x->redefinable = false;
  x->code = SymbolCode::Symbol;
  x->value = 0x77;
  f.run.expressions.reset();
  collectLabels(f);
  f.p1.lineAddress = 0x4000;
  ExprResult r = f.p1.parseOperand();
  ASSERT_FALSE(r.evaluated);
  std::move(r).consume();  // as the value record of the equate line does
  f.p1.definePendingLabelsDeferred(false);
  // X is refused at the current column; the line end has been read.
  EXPECT_EQ(f.diagnostics(), "attempt to redefine this symbol not allowed@21");
  EXPECT_EQ(f.p1.pendingLabels.count, 0);
  SymbolRecord* eq1 = f.run.symbols.lookup(makeSymbolName("EQ1"), false);
  SymbolRecord* eq2 = f.run.symbols.lookup(makeSymbolName("EQ2"), false);
  for (SymbolRecord* e : {eq1, eq2}) {
    EXPECT_TRUE(e->defined);
    EXPECT_FALSE(e->valueKnown);
    EXPECT_FALSE(e->redefinable);
    EXPECT_FALSE(e->inSymbolFile);
    EXPECT_EQ(tokenCode(e->code), TokSymbol);
    EXPECT_EQ(e->value, 0x4000);
  }
  EXPECT_EQ(x->value, 0x77);

  f.run.expressions.finishPass1();
  SymbolRecord* undef = f.run.symbols.lookup(makeSymbolName("UNDEF"), false);
  undef->defined = undef->valueKnown = true;
  undef->value = 0x41;
  EXPECT_EQ(f.run.expressions.evaluateNext(), 0x42);
  for (SymbolRecord* e : {eq1, eq2}) {
    EXPECT_TRUE(e->valueKnown);
    EXPECT_EQ(e->value, 0x42);
  }
}

}  // namespace
}  // namespace asm180
