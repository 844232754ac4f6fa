// The Windows host: names Windows keeps for devices, long names, drives, read-only files,
// files compared by identity, temporary files and times.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/guarded_file_system.h"
#include "host/host.h"
#include "test_support.h"

namespace asm180 {
namespace {

using test::ChangeDir;
using test::TempDir;

// The text of the fatal error for the last failed open or create.
std::string failure(const std::string& name) {
  try {
    host::throwIoError(name, host::systemFileSystem().lastError());
  } catch (const host::FatalError& e) {
    return e.what();
  }
  return "";
}

TEST(WindowsHostNames, ThoseOfDevicesAreNeverOpenedOrCreated) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  for (const char* name :
       {"CON", "con.asm", "NUL", "nul.lst", "Aux.mac", "PRN.OBJ", "COM1", "com9.seg", "LPT1.sym",
        "CON .asm", "conin$", "CONOUT$.txt", "sub\\aux.obj", "sub/NUL.tmp", "c:nul"}) {
    EXPECT_FALSE(fs.exists(name)) << name;
    EXPECT_EQ(fs.openRead(name), nullptr) << name;
    EXPECT_EQ(fs.create(name), nullptr) << name;
    EXPECT_EQ(failure(name), std::string(name) + ": the name is reserved by Windows for a device")
        << name;
    EXPECT_EQ(fs.openAppend(name), nullptr) << name;
  }
  // Names that only begin like one are ordinary files.
  for (const char* name : {"CONSOLE.ASM", "com10.seg", "nul_x.lst", "xcon.mac", "LPT.obj"}) {
    auto file = fs.create(name);
    ASSERT_NE(file, nullptr) << name;
    file->close();
    EXPECT_TRUE(fs.exists(name)) << name;
  }
  EXPECT_EQ(
      test::listDir(dir.path()),
      (std::vector<std::string>{"CONSOLE.ASM", "LPT.obj", "com10.seg", "nul_x.lst", "xcon.mac"}));
}

TEST(WindowsHostNames, LongerThanThePathLimitWorkThroughout) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  // Three levels of 100 characters: past MAX_PATH (260) relative and absolute.
  std::string level(100, 'd');
  std::string deep = level + "\\" + level + "/" + level;
  std::wstring made = L"\\\\?\\" + std::filesystem::path(dir.path()).wstring();
  for (int k = 0; k < 3; ++k) {
    made += L"\\" + std::wstring(100, L'd');
    ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
  }
  std::string name = deep + "\\prog.asm";
  {
    auto file = fs.create(name);
    ASSERT_NE(file, nullptr) << failure(name);
    EXPECT_EQ(file->write(" nop\n", 5), 5u);
  }
  EXPECT_TRUE(fs.exists(name));
  auto file = fs.openRead(name);
  ASSERT_NE(file, nullptr);
  char text[5];
  EXPECT_EQ(file->read(text, 5), 5u);
  EXPECT_EQ(std::string(text, 5), " nop\n");
  file.reset();
  std::string absolute = dir.path() + "\\" + name;
  EXPECT_TRUE(fs.sameFile(name, absolute));
  auto entries = fs.listDirectory(deep + "\\");
  EXPECT_NE(std::find(entries.begin(), entries.end(), "prog.asm"), entries.end());
  EXPECT_TRUE(fs.remove(absolute));
  EXPECT_FALSE(fs.exists(name));

  // A part longer than Windows allows is refused with a reason.
  std::string tooLong(300, 'n');
  EXPECT_EQ(fs.create(tooLong + ".lst"), nullptr);
  EXPECT_EQ(failure(tooLong + ".lst"), tooLong + ".lst: File name too long");
  EXPECT_FALSE(fs.exists(tooLong + ".asm"));
}

// A drive letter that names no drive here.
std::string missingDrive() {
  DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter)
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
  return "";
}

TEST(WindowsHostNames, ADriveThatDoesNotExistIsNamedSo) {
  std::string drive = missingDrive();
  ASSERT_NE(drive, "");
  auto& fs = host::systemFileSystem();
  for (const std::string& name : {drive + "prog.obj", drive + "\\src\\prog.lst"}) {
    EXPECT_FALSE(fs.exists(name));
    EXPECT_EQ(fs.create(name), nullptr);
    EXPECT_EQ(failure(name), name + ": no such drive");
    EXPECT_EQ(fs.openRead(name), nullptr);
    EXPECT_EQ(failure(name), name + ": no such drive");
  }
}

TEST(WindowsHostFiles, AReadOnlyFileIsNeitherEmptiedNorChanged) {
  TempDir dir;
  auto& fs = host::systemFileSystem();
  std::string name = dir.file("PROG.OBJ");
  test::writeFile(name, "keep me");
  std::filesystem::permissions(name, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(fs.create(name), nullptr);
  EXPECT_EQ(failure(name), name + ": Permission denied");
  EXPECT_EQ(fs.openAppend(name), nullptr);
  EXPECT_EQ(test::readFile(name), "keep me");
  EXPECT_NE(fs.openRead(name), nullptr);  // reading it is fine
  std::filesystem::permissions(name, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(WindowsHostFiles, TheSameFileWhateverTheSpelling) {
  TempDir dir;
  ChangeDir cd(dir.path());
  std::filesystem::create_directory("sub");
  test::writeFile("sub\\prog.mac", "x");
  test::writeFile("sub\\other.mac", "y");
  auto& fs = host::systemFileSystem();
  ASSERT_TRUE(CreateHardLinkW(L"sub\\linked.mac", L"sub\\prog.mac", nullptr));
  host::GuardedFileSystem guarded(fs);
  guarded.noteSource("sub\\prog.mac");
  for (const std::string& spelling :
       {std::string("sub/prog.mac"), std::string("SUB\\PROG.MAC"), std::string("sub\\.\\prog.mac"),
        std::string("sub\\..\\sub\\Prog.Mac"), dir.path() + "\\sub\\prog.mac",
        "\\\\?\\" + dir.path() + "\\sub\\prog.mac", std::string("sub\\linked.mac")}) {
    EXPECT_TRUE(fs.sameFile(spelling, "sub\\prog.mac")) << spelling;
    try {
      guarded.createOutput(spelling);
      ADD_FAILURE() << spelling;
    } catch (const host::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "output file " + spelling + " would overwrite the source");
    }
  }
  EXPECT_FALSE(fs.sameFile("sub\\other.mac", "sub\\prog.mac"));
  EXPECT_FALSE(fs.sameFile("sub\\none.mac", "sub\\prog.mac"));
  // An open file is still known by who it is, also while it is written.
  auto open = fs.create("sub\\other.mac");
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(fs.sameFile("SUB\\OTHER.MAC", "sub/other.mac"));
}

// Names that do not exist yet are one output when Windows would make them one file: without
// regard to case, in one directory however it is spelled.
TEST(WindowsHostOutputFiles, NewNamesThatWindowsTakesForOneAreOneOutput) {
  TempDir dir;
  ChangeDir cd(dir.path());
  std::filesystem::create_directory("sub");
  host::GuardedFileSystem guarded(host::systemFileSystem());
  guarded.noteSource("prog.asm");
  struct Case {
    const char* output;
    const char* message;  // "" when the output may be written
  } cases[] = {
      {"sub\\code.seg", ""},
      {"SUB/CODE.SEG", "output file SUB/CODE.SEG is also the output file sub\\code.seg"},
      {"sub\\..\\sub\\Code.Seg", "output file sub\\..\\sub\\Code.Seg is also the output file "
                                 "sub\\code.seg"},
      {"sub\\data.seg", ""},
      {"code.seg", ""},
  };
  std::vector<std::unique_ptr<host::OutputFile>> started;
  for (const Case& c : cases) {
    try {
      started.push_back(guarded.createOutput(c.output));
      EXPECT_STREQ(c.message, "") << c.output;
      EXPECT_NE(started.back(), nullptr) << c.output;
    } catch (const host::FatalError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.output;
    }
  }
}

TEST(WindowsHostFiles, AnOpenFileCanBeRemovedAsOnPosix) {
  TempDir dir;
  auto& fs = host::systemFileSystem();
  std::string name = dir.file("prog.mac");
  test::writeFile(name, " nop\n");
  auto reader = fs.openRead(name);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(fs.remove(name));
  char text[5];
  EXPECT_EQ(reader->read(text, 5), 5u);  // what was open stays readable
  reader.reset();
  EXPECT_FALSE(test::fileExists(name));
}

TEST(WindowsHostOutputFiles, AReadOnlyFileOrADirectoryInTheWayIsNeverReplaced) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  test::writeFile("prog.lst", "new");
  test::writeFile("PROG.OBJ", "");
  // Windows replaces no read-only file: such an output cannot be made, and nothing is left.
  std::filesystem::permissions("prog.lst", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(fs.createOutput("prog.lst"), nullptr);
  EXPECT_EQ(failure("prog.lst"), "prog.lst: Permission denied");
  EXPECT_EQ(test::listDir("."), (std::vector<std::string>{"PROG.OBJ", "prog.lst"}));
  std::filesystem::permissions("prog.lst", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // A directory made where the output was to go: putting it in place fails, and says why.
  {
    auto output = fs.createOutput("prog.sym");
    std::filesystem::create_directory("prog.sym");
    try {
      output->commit();
      ADD_FAILURE() << "no fatal error";
    } catch (const host::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "prog.sym: Permission denied");
    }
  }
  EXPECT_EQ(test::listDir("."), (std::vector<std::string>{"PROG.OBJ", "prog.lst", "prog.sym"}));
}

TEST(WindowsHostTemporaryFiles, GoInTheirDirectoryAndStayReadableOnceClosed) {
  TempDir dir;
  ChangeDir cd(dir.path());
  std::filesystem::create_directory("sub");
  auto& fs = host::systemFileSystem();
  auto file = fs.createTemporary("sub\\prog.mac");
  std::string name = file->name();
  EXPECT_EQ(name.rfind("sub\\prog.mac.", 0), 0u) << name;
  EXPECT_EQ(file->write(" nop\n", 5), 5u);
  file->close();
  // Closed, it is read again by name, as the assembler reads the macro output.
  auto reader = fs.openRead(name);
  ASSERT_NE(reader, nullptr);
  char text[5];
  EXPECT_EQ(reader->read(text, 5), 5u);
  reader.reset();
  file.reset();
  EXPECT_EQ(test::listDir("sub"), std::vector<std::string>{});
}

TEST(WindowsHostTemporaryFiles, AreExclusiveToTheirObject) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  auto file = fs.createTemporary("z0z0z0z0");
  std::string name = file->name();
  EXPECT_TRUE(test::fileExists(name));
  // Nobody else opens it while the run has it, not even to read it.
  EXPECT_EQ(fs.openRead(name), nullptr);
  EXPECT_EQ(fs.create(name), nullptr);
  file.reset();
  EXPECT_FALSE(test::fileExists(name));
}

TEST(WindowsHostClock, FileTimesInLocalTimeAndSourceDateEpochInUtc) {
  // The tests run in UTC (Wine takes the zone from TZ at the start of the process).
  TempDir dir;
  std::string name = dir.file("prog.asm");
  test::writeFile(name, "");
  test::setModificationTime(name, 1990, 12, 1, 14, 5, 9);
  auto file = host::systemFileSystem().openRead(name);
  ASSERT_NE(file, nullptr);
  host::DateTime t = file->modificationTime();
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{1990, 12, 1, 14, 5, 9}));
  struct Case {
    const char* epoch;
    std::vector<int> time;
  } cases[] = {{"0", {1970, 1, 1, 0, 0, 0}},
               {"1700000000", {2023, 11, 14, 22, 13, 20}},
               {"253402300799", {9999, 12, 31, 23, 59, 59}}};
  for (const Case& c : cases) {
    setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    host::DateTime n = host::systemClock().now();
    EXPECT_EQ((std::vector<int>{n.year, n.month, n.day, n.hour, n.minute, n.second}), c.time)
        << c.epoch;
  }
  // Too large for a file time: the clock.
  setenv("SOURCE_DATE_EPOCH", "9223372036854775807", 1);
  SYSTEMTIME before{};
  GetLocalTime(&before);
  EXPECT_GE(host::systemClock().now().year, before.wYear);
  unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace asm180
