/*
 * Checks the host layer's files and its epoch parsing by using them as a caller would and then
 * looking at the disk. File tests work in their own TempDir, and those that use relative names
 * also move into it with ChangeDir. Inner blocks matter here: the brace that ends one destroys the
 * file object, and the checks after it look at what that destruction left behind. An output goes
 * from createOutput through write to commit, and leaving out the commit is itself one of the cases
 * tested.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace asm180 {
namespace {

using test::ChangeDir;
using test::TempDir;

TEST(HostTemporaryFiles, AreUniqueExclusiveAndRemovedWithTheirObject) {
  TempDir dir;
  ChangeDir cd(dir.path());
  std::filesystem::create_directory("sub");
  auto& fs = host::systemFileSystem();
  std::string firstName, secondName, inDirectory;
  {
    auto first = fs.createTemporary("z0z0z0z0");
    // Same prefix while the first file is still open, so the part added to it has to make the
    // names differ.
    auto second = fs.createTemporary("z0z0z0z0");
    // A directory in front of the prefix is where the file goes.
    auto third = fs.createTemporary("sub/prog.mac");
    // Copied out of the block because the file objects are gone when the names are checked for
    // removal.
    firstName = first->name();
    secondName = second->name();
    inDirectory = third->name();
    EXPECT_NE(firstName, secondName);
    EXPECT_EQ(firstName.rfind("z0z0z0z0.", 0), 0u);
    // Only the length is compared, since the six middle characters vary: 8 for the prefix, 1 for
    // the dot, 6, and 4 for ".tmp" make 19.
    EXPECT_EQ(firstName.size(), std::string("z0z0z0z0.Ab12Cd.tmp").size());
    EXPECT_EQ(firstName.substr(firstName.size() - 4), ".tmp");
    EXPECT_EQ(inDirectory.rfind("sub/prog.mac.", 0), 0u) << inDirectory;
    EXPECT_EQ(first->write("abc", 3), 3u);
    // Reading and writing share one position, which stands at 3 after the write; without going
    // back the read would start at the end.
    first->seek(0);
    char back[3];
    EXPECT_EQ(first->read(back, 3), 3u);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_TRUE(test::fileExists(firstName));
    EXPECT_TRUE(test::fileExists(inDirectory));
  }
  EXPECT_FALSE(test::fileExists(firstName));
  EXPECT_FALSE(test::fileExists(secondName));
  EXPECT_FALSE(test::fileExists(inDirectory));
  // A directory that does not exist is a fatal error naming the file it could not make.
  try {
    fs.createTemporary("none/prog.mac");
    ADD_FAILURE() << "no fatal error";
  } catch (const host::FatalError& e) {
    // The varying part of the name cannot be predicted, so the text is checked on either side of
    // it.
    EXPECT_EQ(std::string(e.what()).rfind("none/prog.mac.", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(".tmp: No such file or directory"), std::string::npos);
  }
}

TEST(HostOutputFiles, TheFinalNameChangesOnlyWhenTheOutputIsCommitted) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  test::writeFile("prog.lst", "old listing\n");
  {
    auto output = fs.createOutput("prog.lst");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->name(), "prog.lst");
    EXPECT_EQ(output->write("new", 3), 3u);
    // The temporary stands beside the final name, which is unchanged until the commit.
    std::vector<std::string> names = test::listDir(".");
    // The final name is a prefix of the temporary one and so sorts before it, which puts the
    // temporary at index 1.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("prog.lst.", 0), 0u) << names[1];
    EXPECT_EQ(test::readFile("prog.lst"), "old listing\n");
    EXPECT_TRUE(output->commit());
  }
  EXPECT_EQ(test::readFile("prog.lst"), "new");
  EXPECT_EQ(test::listDir("."), std::vector<std::string>{"prog.lst"});
  // Abandoned, an output leaves the old file as it was and nothing else.
  {
    auto output = fs.createOutput("prog.lst");
    // No commit follows, so the end of the block discards these four bytes.
    output->write("half", 4);
  }
  EXPECT_EQ(test::readFile("prog.lst"), "new");
  EXPECT_EQ(test::listDir("."), std::vector<std::string>{"prog.lst"});
  // A new name appears only on commit.
  {
    auto output = fs.createOutput("PROG.OBJ");
    // Closing is not committing: the name is still absent afterwards, and commit has to work on an
    // output already closed. Nothing was written, so the file appears empty.
    output->close();
    EXPECT_FALSE(test::fileExists("PROG.OBJ"));
    EXPECT_TRUE(output->commit());
  }
  EXPECT_EQ(test::readFile("PROG.OBJ"), "");
  EXPECT_EQ(test::listDir("."), (std::vector<std::string>{"PROG.OBJ", "prog.lst"}));
}

TEST(HostOutputFiles, NamesAsLongAsTheHostAllows) {
  TempDir dir;
  // A name of 250 characters leaves no room for a temporary name made by adding to it.
  std::string name =
      dir.path() + "/" + std::string(100, 'p') + "/" + std::string(246, 'q') + ".lst";
  std::filesystem::create_directory(std::filesystem::path(name).parent_path());
  // An ending such as ".Ab12Cd.tmp" adds 11 characters, and 250 + 11 = 261 is past the 255 that
  // common file systems allow for one name.
  auto output = host::systemFileSystem().createOutput(name);
  ASSERT_NE(output, nullptr) << std::strerror(host::systemFileSystem().lastError());
  output->write("ok", 2);
  EXPECT_TRUE(output->commit());
  EXPECT_EQ(test::readFile(name), "ok");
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
  // The zone is fixed before the time is set and read back, so the hour expected below does not
  // depend on the machine's own zone.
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
  // The limit counts over all writes to the file: the first stores 4 of its 8 bytes, and the
  // second finds no room and returns 0.
  fs.writeLimit[dir.file("full.lst")] = 4;
  auto f = fs.create(dir.file("full.lst"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->write("abcdefgh", 8), 4u);
  EXPECT_EQ(f->write("ijkl", 4), 0u);
}

TEST(HostClock, SourceDateEpochIsDecimalSecondsOnly) {
  struct Case {
    const char* text;
    // Empty when the text is refused as a whole: "12a" does not give 12, and the twenty nines,
    // above the int64_t maximum of 9223372036854775807, are neither wrapped nor clamped.
    std::optional<int64_t> value;
  } cases[] = {{"0", 0},
               {"1700000000", 1700000000},
               {"", std::nullopt},
               {"12a", std::nullopt},
               {"-5", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(host::parseSourceDateEpoch(c.text), c.value) << c.text;
  // getenv returns null for a variable that is not set, so null has to mean no value, just as
  // empty text does.
  EXPECT_EQ(host::parseSourceDateEpoch(nullptr), std::nullopt);
}

}  // namespace
}  // namespace asm180
