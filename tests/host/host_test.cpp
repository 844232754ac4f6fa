#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "test_support.h"

namespace asm180 {
namespace {

using test::ChangeDir;
using test::TempDir;

TEST(HostTemporaryFiles, AreUniqueExclusiveAndRemovedWithTheirObject) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  std::string firstName, secondName;
  {
    auto first = fs.createTemporary("z0z0z0z0");
    auto second = fs.createTemporary("z0z0z0z0");
    firstName = first->name();
    secondName = second->name();
    EXPECT_NE(firstName, secondName);
    EXPECT_EQ(firstName.rfind("z0z0z0z0.", 0), 0u);
    EXPECT_EQ(firstName.substr(firstName.size() - 4), ".tmp");
    EXPECT_EQ(first->write("abc", 3), 3u);
    first->seek(0);
    char back[3];
    EXPECT_EQ(first->read(back, 3), 3u);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_TRUE(test::fileExists(firstName));
  }
  EXPECT_FALSE(test::fileExists(firstName));
  EXPECT_FALSE(test::fileExists(secondName));
}

TEST(HostFiles, ReadWriteAppendAndModificationTime) {
  TempDir dir;
  auto& fs = host::systemFileSystem();
  std::string name = dir.file("a.txt");
  EXPECT_EQ(fs.openRead(name), nullptr);
  {
    auto f = fs.create(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write("hello", 5), 5u);
    f->close();
  }
  {
    auto f = fs.openAppend(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write(" world", 6), 6u);
  }
  EXPECT_EQ(test::readFile(name), "hello world");
  setenv("TZ", "UTC", 1);
  tzset();
  test::setModificationTime(name, 1990, 12, 1, 14, 5, 9);
  auto f = fs.openRead(name);
  host::DateTime t = f->modificationTime();
  EXPECT_EQ(t.year, 1990);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 9);
  f.reset();  // Windows keeps the name of an open file until it is closed
  EXPECT_TRUE(fs.remove(name));
  EXPECT_FALSE(fs.exists(name));
}

TEST(HostFiles, ShortWriteOfAFullDiskIsReportedAsACount) {
  TempDir dir;
  test::FaultyFileSystem fs;
  fs.writeLimit[dir.file("full.lst")] = 4;
  auto f = fs.create(dir.file("full.lst"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->write("abcdefgh", 8), 4u);
  EXPECT_EQ(f->write("ijkl", 4), 0u);
}

TEST(HostGuardOutput, StopsWhenTheOutputIsTheSourceItself) {
  TempDir dir;
  test::writeFile(dir.file("prog.mac"), "x");
  auto& fs = host::systemFileSystem();
  EXPECT_THROW(host::guardOutput(fs, dir.file("prog.mac"), dir.file("prog.mac")), host::FatalError);
  EXPECT_THROW(host::guardOutput(fs, dir.path() + "/./prog.mac", dir.file("prog.mac")),
               host::FatalError);
  EXPECT_NO_THROW(host::guardOutput(fs, dir.file("prog.lst"), dir.file("prog.mac")));
}

TEST(HostClock, SourceDateEpochIsDecimalSecondsOnly) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {{"0", 0},
               {"1700000000", 1700000000},
               {"", std::nullopt},
               {"12a", std::nullopt},
               {"-5", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(host::parseSourceDateEpoch(c.text), c.value) << c.text;
  EXPECT_EQ(host::parseSourceDateEpoch(nullptr), std::nullopt);
}

}  // namespace
}  // namespace asm180
