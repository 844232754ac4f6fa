// The macro table: the stack of definitions per name, reuse of deleted nodes, names.
#include <gtest/gtest.h>

#include "macro/macro_table.h"

namespace asm180::macro {
namespace {

// Follows one name through its life. The node pointers are kept and compared throughout, because a
// node outlives the deletion of its definition and is used again.
TEST(MacroTable, PushdefStackAndDeletedNodes) {
  MacroTable t;
  EXPECT_EQ(t.lookupMacro("x"), nullptr);
  EXPECT_EQ(t.popDefinition("x"), nullptr);
  EXPECT_EQ(t.undefineMacro("x"), nullptr);

  MacroDefinition* a = t.defineMacro("x");
  EXPECT_EQ(t.defineMacro("x"), a) << "define on a live node returns it unchanged";
  MacroDefinition* b = t.pushDefinition("x");
  MacroDefinition* c = t.pushDefinition("x");
  EXPECT_NE(b, a);
  EXPECT_EQ(c->previous, b);
  EXPECT_EQ(b->previous, a);
  EXPECT_EQ(t.lookupMacro("x"), c);
  EXPECT_EQ(t.defineMacro("x"), c) << "define replaces only the top definition";
  // popDefinition returns the definition that is now on top, not the one removed; null means that
  // the name has none left.
  EXPECT_EQ(t.popDefinition("x"), b);
  EXPECT_EQ(t.popDefinition("x"), a);
  EXPECT_EQ(t.popDefinition("x"), nullptr);
  EXPECT_TRUE(a->deleted);
  EXPECT_EQ(t.lookupMacro("x"), nullptr);
  EXPECT_EQ(t.popDefinition("x"), nullptr);
  EXPECT_EQ(t.defineMacro("x"), a) << "a later define brings the name back in the same node";
  EXPECT_FALSE(a->deleted);

  // undefine drops the whole stack at once; pushdef on a deleted node reuses it.
  t.pushDefinition("x");
  // The stack is now three deep, with the revived node a at the bottom.
  MacroDefinition* top = t.pushDefinition("x");
  EXPECT_EQ(t.undefineMacro("x"), nullptr);
  EXPECT_EQ(t.lookupMacro("x"), nullptr);
  // The link must be cleared: otherwise a pushdef that reuses this node would bring the dropped
  // definitions back at the next popdef.
  EXPECT_EQ(top->previous, nullptr);
  EXPECT_EQ(t.pushDefinition("x"), top);
  EXPECT_EQ(t.popDefinition("x"), nullptr);
  EXPECT_EQ(t.lookupMacro("x"), nullptr);
}

TEST(MacroTable, NamesAndTheirStoredText) {
  MacroTable t;
  MacroDefinition* d = t.defineMacro("abcdefghijklmnopqrstuvwxyz0123456789abcd");
  // Names keep 33 characters, here the alphabet and "0123456"; the end marker follows at index 33.
  EXPECT_EQ(d->nameText(), "abcdefghijklmnopqrstuvwxyz0123456");
  EXPECT_EQ(d->name[33], kEndMarker);
  EXPECT_EQ(t.lookupMacro("abcdefghijklmnopqrstuvwxyz0123456"), d);
  EXPECT_EQ(t.lookupMacro("abc"), nullptr) << "a prefix is another name";

  struct Case {
    std::string argument, name;
  };
  // ASCII letters are lowered and trailing blanks, tabs and some control bytes dropped, while a
  // final byte 26 or 0 stays. The cut to 33 comes before the trimming: 31 letters and "  B" lose
  // the B first, then both blanks.
  for (const auto& c : std::vector<Case>{
           {"FOO", "foo"},
           {"Foo \t\x01\x1f", "foo"},
           {"a b ", "a b"},
           {"x\x1a", "x\x1a"},
           {std::string("x\0", 2), std::string("x\0", 2)},
           {std::string(40, 'Q'), std::string(33, 'q')},
           {std::string(33, 'a') + "  ", std::string(33, 'a')},
           {std::string(31, 'a') + "  B", std::string(31, 'a')},
           {"\xc9t\xe9", "\xc9t\xe9"},
       }) {
    // The length is passed separately, so a zero byte can be part of a name.
    EXPECT_EQ(normalizeName(reinterpret_cast<const uint8_t*>(c.argument.data()), c.argument.size()),
              c.name)
        << c.argument;
  }
}

TEST(MacroTable, BuiltinsAreEnteredWithTheirCodes) {
  MacroTable t;
  t.enterBuiltins();
  EXPECT_EQ(t.nodeCount(), 33u);
  for (const BuiltinEntry& e : kBuiltinTable) {
    MacroDefinition* d = t.lookupMacro(e.name);
    // Must be an ASSERT, as the next lines dereference d.
    ASSERT_NE(d, nullptr) << e.name;
    EXPECT_EQ(d->builtin, e.code);
    EXPECT_EQ(d->body, nullptr);
  }
  EXPECT_EQ(t.lookupMacro("macroexit")->builtin, BuiltinMacroexit);
  EXPECT_EQ(t.lookupMacro("changemacroprefix")->builtin, 33);
}

// Ascending names are the worst case for a plain binary search tree, which would degrade into a
// list. The zero padding makes text order equal to number order.
TEST(MacroTable, ManyNamesInSortedOrderStayDistinct) {
  MacroTable t;
  std::vector<MacroDefinition*> nodes;
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "m%06d", i);
    return std::string(text);
  };
  for (int i = 0; i < 100000; ++i) nodes.push_back(t.defineMacro(name(i)));
  for (int i = 0; i < 100000; i += 7) ASSERT_EQ(t.lookupMacro(name(i)), nodes[i]) << i;
  EXPECT_EQ(t.lookupMacro("m100000"), nullptr);
}

// A body of 4096 bytes takes 4097 with its end marker. Eleven of them, three to a block, fill
// three blocks and start a fourth. The first is read back after the others are stored, so growth
// must not move earlier bodies.
TEST(BodyStore, BodiesNeverSpanBlocksAndStayReadable) {
  BodyStore store;
  std::string big(4096, 'b');
  const uint8_t* first = store.storeBody(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  std::vector<const uint8_t*> bodies;
  for (int i = 0; i < 10; ++i)
    bodies.push_back(store.storeBody(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
  EXPECT_EQ(first[4096], kEndMarker);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 4096), big);
  for (const uint8_t* b : bodies) EXPECT_EQ(b[4096], kEndMarker);
  EXPECT_EQ(store.bytesTaken(), 4u * BodyStore::kBlockSize) << "three bodies of 4097 to a block";

  // storeLineBody adds a carriage return, a line feed and the end marker, so two bytes become
  // five.
  const uint8_t* line = store.storeLineBody(reinterpret_cast<const uint8_t*>("ab"), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line), 5), "ab\r\n\x1a");
  // An empty body is a real pointer to a lone end marker, unlike the null body of a built-in.
  const uint8_t* empty = store.storeBody(nullptr, 0);
  EXPECT_EQ(empty[0], kEndMarker);
}

}  // namespace
}  // namespace asm180::macro
