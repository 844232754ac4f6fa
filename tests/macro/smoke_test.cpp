/*
 * Runs short sources through the whole macro phase and compares the expanded text: plain copying,
 * definitions, arguments (missing ones expand to nothing), built-ins and a recursive count to
 * five.
 */
#include <gtest/gtest.h>

#include "macro_run.h"

namespace asm180::test {
namespace {

TEST(MacroSmoke, Basics) {
  EXPECT_EQ(expand("ld a,1\n"), "ld a,1\n");
  EXPECT_EQ(expand("define(foo,bar)foo x\n"), "bar x\n");
  EXPECT_EQ(expand("define(`f',`<$1|$2>')f(a,b) f\n"), "<a|b> <|>\n");
  EXPECT_EQ(expand("iner(41) deer(0) len(abc) index(abcabc,ca)\n"), "42 -1 3 2\n");
  EXPECT_EQ(expand("ifelse(a,b,yes,no) ifelse(a,a,yes,no)\n"), "no yes\n");
  EXPECT_EQ(expand("define(cnt,`ifelse($1,5,done,`cnt(iner($1))')')cnt(0)\n"), "done\n");
}

}  // namespace
}  // namespace asm180::test
