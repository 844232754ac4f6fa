// Include names on Windows: a device of one letter is the drive, a longer one a directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "macro_run.h"

namespace asm180::test {
namespace {

TEST(WindowsIncludeNames, ADeviceOfOneLetterIsTheDrive) {
  // The source's directory is on drive C, so "c:" alone is that directory.
  ASSERT_EQ(std::filesystem::temp_directory_path().string().substr(0, 2), "C:");
  MacroRun run = runMacro(
      "include(`c:one.inc')include(`C:sub\\two.inc')include(sub:two.inc)include(`sub/TWO.INC')\n",
      {{"one.inc", "1"}, {"sub/two.inc", "2"}});
  EXPECT_EQ(run.output, "1222\n");
  EXPECT_EQ(run.console.find("not found"), std::string::npos) << run.console;
}

}  // namespace
}  // namespace asm180::test
