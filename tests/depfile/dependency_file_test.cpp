// Dependency rules as make reads them: names spelled so that make takes each whole, and long
// rules folded where make joins them again.
#include "depfile/dependency_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace asm180::depfile {
namespace {

TEST(DependencyFile, SpellsEveryNameAsMakeReadsIt) {
  struct Case {
    std::string name, spelled;
  } cases[] = {
      {"prog.asm", "prog.asm"},
      {"my prog.asm", "my\\ prog.asm"},
      {"a\tb", "a\\\tb"},
      {"no#1.inc", "no\\#1.inc"},
      {"$HOME.inc", "$$HOME.inc"},
      {"a$$b", "a$$$$b"},
      // Backslashes before a blank are doubled, so that make does not take them as the
      // blank's escape; elsewhere they stay as they are.
      {"a\\ b", "a\\\\\\ b"},
      {"a\\\\ b", "a\\\\\\\\\\ b"},
      {"dir\\file", "dir\\file"},
      {"x:y%z", "x:y%z"},
  };
  for (const Case& c : cases) EXPECT_EQ(makeEscaped(c.name), c.spelled) << c.name;
  EXPECT_TRUE(makeCanSpell("a b#$"));
  EXPECT_FALSE(makeCanSpell("a\nb"));
  EXPECT_FALSE(makeCanSpell("a\rb"));
}

TEST(DependencyFile, IsOneRuleWithThePhonyRulesAfterIt) {
  EXPECT_EQ(dependencyRule({"prog.obj"}, "prog.asm", {}, false), "prog.obj: prog.asm\n");
  EXPECT_EQ(dependencyRule({"prog.obj"}, "prog.asm", {}, true), "prog.obj: prog.asm\n");
  EXPECT_EQ(dependencyRule({"CODE.SEG", "DATA SEG"}, "my prog.asm", {"inc/a.inc", "b#.inc"}, true),
            "CODE.SEG DATA\\ SEG: my\\ prog.asm inc/a.inc b\\#.inc\n"
            "\n"
            "inc/a.inc:\n"
            "\n"
            "b\\#.inc:\n");
}

TEST(DependencyFile, FoldsLongRulesBetweenNames) {
  const std::string dir(20, 'd');  // names of 30 characters: two fit on a line
  std::vector<std::string> included;
  for (int k = 0; k < 5; ++k) included.push_back(dir + "/file" + std::to_string(k) + ".inc");
  const std::string rule = dependencyRule({"prog.obj"}, "prog.asm", included, false);
  EXPECT_EQ(rule, "prog.obj: prog.asm " + dir + "/file0.inc \\\n " + dir + "/file1.inc " + dir +
                      "/file2.inc \\\n " + dir + "/file3.inc " + dir + "/file4.inc\n");
  // Every line, with its " \", fits in 78 columns; joined again, the rule holds every name.
  std::string joined;
  size_t start = 0;
  while (start < rule.size()) {
    size_t end = rule.find('\n', start);
    std::string line = rule.substr(start, end - start);
    EXPECT_LE(line.size(), 78u) << line;
    if (line.size() >= 2 && line.substr(line.size() - 2) == " \\") line.resize(line.size() - 2);
    joined += line;
    start = end + 1;
  }
  std::string expected = "prog.obj: prog.asm";
  for (const std::string& name : included) expected += " " + name;
  EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace asm180::depfile
