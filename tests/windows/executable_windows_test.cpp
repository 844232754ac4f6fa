// asm180.exe under Wine, from the native harness: Windows paths, drives and line ends, names
// Windows keeps for devices, missing drives, long names, read-only outputs, times in the
// Windows zone, and the examples, whose files must be those of the native build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

// The name Wine gives a native path: drive Z is the root of the file system.
std::string windowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

const std::vector<std::string> kStamp = {"SOURCE_DATE_EPOCH=1767225600"};

// Each example in a directory of its own for each build, named there by the form of a path
// each host has: src/NAME natively, Z:\...\src\NAME (absolute, with "\") on Windows.
TEST(WindowsExecutable, ExamplesGiveTheFilesOfTheNativeBuild) {
  for (const std::string name : {"hello", "monitor"}) {
    TempDir native, windows;
    for (const TempDir* dir : {&native, &windows}) {
      std::filesystem::create_directory(dir->file("src"));
      std::filesystem::copy_file(std::string(ASM180_SOURCE_DIR) + "/examples/" + name + ".asm",
                                 dir->file("src/" + name + ".asm"));
      setModificationTime(dir->file("src/" + name + ".asm"), 2026, 1, 15, 8, 30, 0);
    }
    RunResult n = runProgram({ASM180_NATIVE_EXE, "+D", "src/" + name}, native.path(), "", kStamp);
    std::string typed = windowsPath(windows.file("src/" + name));
    RunResult w = runAsm180(windows.path(), {"+D", typed}, "", kStamp);
    ASSERT_EQ(n.status, 0) << n.out << n.err;
    ASSERT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_EQ(listDir(windows.path()), listDir(native.path())) << name;
    EXPECT_EQ(readFile(windows.file(name + ".obj")), readFile(native.file(name + ".obj")));
    EXPECT_EQ(readFile(windows.file(name + ".sym")), readFile(native.file(name + ".sym")));
    // The listings differ in the name of the source in each page heading, and nowhere else.
    std::vector<std::string> nl = lines(readFile(native.file(name + ".lst")));
    std::vector<std::string> wl = lines(readFile(windows.file(name + ".lst")));
    ASSERT_EQ(wl.size(), nl.size()) << name;
    size_t headings = 0;
    for (size_t k = 0; k < nl.size(); ++k) {
      std::string expected = nl[k];
      size_t at = expected.find(" File: src/" + name + ".asm Created:");
      if (at != std::string::npos) {
        expected.replace(at + 7, 4 + name.size() + 4, typed + ".asm");
        ++headings;
      }
      EXPECT_EQ(wl[k], expected) << name << " line " << k + 1;
    }
    if (name == "monitor") {
      EXPECT_GT(headings, 0u);  // hello.asm has no title, so no heading
    }
    // The console differs in the edition line of the banner alone.
    std::string out = n.out;
    out.replace(out.find("Edition for POSIX hosts"), 23, "Edition for Windows hosts");
    EXPECT_EQ(w.out, out);
  }
}

// A source with the line ends of Windows gives the files of the same source with LF alone.
TEST(WindowsExecutable, SourcesWithCarriageReturnsAssembleAlike) {
  const std::string source =
      "define(`twice',`.db $1,$1')dnl\n"
      "; a comment\n"
      "\n"
      "START:  LD A,5\n"
      "        twice(7)\n"
      "        JP START\n"
      "        .END START\n";
  std::string crlf;
  for (char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TempDir lf, cr;
  writeFile(lf.file("prog.asm"), source);
  writeFile(cr.file("prog.asm"), crlf);
  for (const TempDir* dir : {&lf, &cr})
    setModificationTime(dir->file("prog.asm"), 2026, 1, 1, 0, 0, 0);
  RunResult a = runAsm180(lf.path(), {"prog"}, "", kStamp);
  RunResult b = runAsm180(cr.path(), {"prog"}, "", kStamp);
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_EQ(readFile(cr.file("prog.obj")), readFile(lf.file("prog.obj")));
  EXPECT_EQ(readFile(cr.file("prog.lst")), readFile(lf.file("prog.lst")));
  EXPECT_EQ(b.out, a.out);
}

TEST(WindowsExecutable, DevicesOfOneLetterAreDrivesLongerOnesDirectories) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("src"));
  std::filesystem::create_directories(dir.file("out"));
  // Unique to this run: drive C is the Wine prefix's, shared by every test.
  std::string base = "p" + dir.path().substr(dir.path().size() - 6);
  writeFile(dir.file("src/" + base + ".asm"), " .TITLE \"T\"\r\n NOP\r\n");
  // The source by a drive-relative name (drive Z's current directory is the test's), the
  // listing into the directory out, the object onto drive C, whose current directory is
  // its root.
  RunResult r = runAsm180(dir.path(), {"+Pout:", "+Vc:", "z:src\\" + base}, "", kStamp);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string onC = std::string(ASM180_WINE_PREFIX) + "/drive_c/" + base + ".obj";
  EXPECT_EQ(readFile(onC), ":0100000000FF\r\n:00000001FF\r\n");
  std::filesystem::remove(onC);
  EXPECT_TRUE(fileExists(dir.file("out/" + base + ".lst")));
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"out", "src"}));
  std::string heading = "Title: T File: z:src\\" + base + ".asm Created:";
  EXPECT_EQ(readFile(dir.file("out/" + base + ".lst")).substr(0, heading.size()), heading);
}

TEST(WindowsExecutable, BadNamesGiveAMessageAndLoseNothing) {
  const std::string longPart(300, 'n');
  const std::string prompt =
      "Usage [+-A +-Hdd +-L +-Md +-O +-Pdev: +-S +-Tdev: +-Vdev: +-Wdd filename]\n"
      "source file name [.ASM assumed]: \nno source file given\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of the console output
    std::string err;
    std::vector<std::string> files;  // the directory afterwards
  } cases[] = {
      // Names Windows keeps for its devices are never files.
      {{"con"}, 2, " cannot find file: con.asm\n" + prompt, "", {"prog.asm"}},
      {{"NUL.ASM"}, 2, " cannot find file: NUL.ASM\n" + prompt, "", {"prog.asm"}},
      {{"aux.z80"}, 2, " cannot find file: aux.z80\n" + prompt, "", {"prog.asm"}},
      {{"seg", "-O"},
       2,
       "",
       "asm180: fatal: COM1.SEG: the name is reserved by Windows for a device\n",
       {"prog.asm", "seg.asm"}},
      // A drive that does not exist.
      {{"q:prog"}, 2, " cannot find file: q:prog.asm\n" + prompt, "", {"prog.asm"}},
      {{"prog", "+Vq:"}, 2, "", "asm180: fatal: q:prog.obj: no such drive\n", {"prog.asm"}},
      {{"prog", "+Pq:"},
       1,
       "cannot open listing file on line:000001 column:0\n",
       "",
       {"prog.asm", "prog.obj"}},
      // Names too long for Windows.
      {{longPart}, 2, " cannot find file: " + longPart + ".asm\n" + prompt, "", {"prog.asm"}},
      {{"prog", "+P" + longPart + ":"},
       1,
       "cannot open listing file on line:000001 column:0\n",
       "",
       {"prog.asm", "prog.obj"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), " NOP\n");
    if (c.args[0] == "seg")
      writeFile(dir.file("seg.asm"), " .SEGMENT COM1,100H\n NOP\n COM1\n NOP\n .END\n");
    RunResult r = runAsm180(dir.path(), c.args, "", kStamp);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.out)) << c.args[0] << r.out;
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(listDir(dir.path()), c.files) << c.args[0];
    EXPECT_EQ(readFile(dir.file("prog.asm")), " NOP\n");
  }
}

TEST(WindowsExecutable, AReadOnlyOutputStaysAsItWas) {
  struct Case {
    std::string file;
    int status;
    std::string out, err;
  } cases[] = {
      {"prog.obj", 2, "", "asm180: fatal: prog.obj: Permission denied\n"},
      {"prog.lst", 1, "cannot open listing file on line:000001 column:0\n", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), " NOP\n");
    writeFile(dir.file(c.file), "keep me");
    std::filesystem::permissions(dir.file(c.file), std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(dir.file(c.file), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    RunResult r = runAsm180(dir.path(), {"prog"}, "", kStamp);
    EXPECT_EQ(r.status, c.status) << c.file << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.out)) << c.file << r.out;
    EXPECT_EQ(r.err, c.err) << c.file;
    EXPECT_EQ(readFile(dir.file(c.file)), "keep me") << c.file;
  }
}

// No output replaces the source, however the source was named.
TEST(WindowsExecutable, TheSourceIsKnownByItsFileNotItsSpelling) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  writeFile(dir.file("PROG.MAC"), "keep me\n");
  for (const std::string& typed : {std::string("prog.mac"), std::string("sub\\..\\Prog.Mac"),
                                   windowsPath(dir.file("PROG.MAC"))}) {
    RunResult r = runAsm180(dir.path(), {"-A", typed});
    EXPECT_EQ(r.status, 2) << typed << r.out;
    EXPECT_TRUE(contains(r.err, " would overwrite the source\n")) << typed << r.err;
    EXPECT_EQ(readFile(dir.file("PROG.MAC")), "keep me\n") << typed;
  }
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"PROG.MAC", "sub"}));
}

// The modification time in Windows' zone (which Wine takes from TZ); under SOURCE_DATE_EPOCH
// the earlier of the file's time and SOURCE_DATE_EPOCH, in UTC.
TEST(WindowsExecutable, FileTimesInTheZoneOfWindows) {
  struct Case {
    std::string zone, epoch, created;
  } cases[] = {
      {"UTC", "", "12/01/1990 14:05:09"},
      {"EST5", "", "12/01/1990  9:05:09"},
      {"EST5", "SOURCE_DATE_EPOCH=1700000000", "12/01/1990 14:05:09"},
      {"EST5", "SOURCE_DATE_EPOCH=660000000", "11/30/1990 21:20:00"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), " .TITLE \"T\"\n");
    setModificationTime(dir.file("prog.asm"), 1990, 12, 1, 14, 5, 9);
    std::vector<std::string> environment = {"TZ=" + c.zone};
    if (!c.epoch.empty()) environment.push_back(c.epoch);
    RunResult r = runAsm180(dir.path(), {"prog", "-M1"}, "", environment);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string head = "Title: T File: prog.asm Created: " + c.created + " Assembled: ";
    EXPECT_EQ(lines(readFile(dir.file("prog.lst")))[0].substr(0, head.size()), head)
        << c.zone << c.epoch;
  }
}

// The console passes bytes as they are: the line typed at the prompt with CR LF, the output
// with LF alone as the program writes it, and names in UTF-8 whatever the code page.
TEST(WindowsExecutable, ConsoleTextAndNamesKeepTheirBytes) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), " NOP\n");
  RunResult typed = runAsm180(dir.path(), {}, "-M1 prog\r\n");
  EXPECT_EQ(typed.status, 0) << typed.out;
  EXPECT_FALSE(contains(typed.out, "\r")) << typed.out;
  EXPECT_TRUE(contains(typed.out, "Edition for Windows hosts\n"));
  EXPECT_TRUE(fileExists(dir.file("prog.obj")));

  const std::string name = "d\xc3\xa9j\xc3\xa0";  // déjà
  writeFile(dir.file(name + ".asm"), " .TITLE \"T\"\n");
  RunResult r = runAsm180(dir.path(), {name, "-M1", "+D"}, "", {"LANG=C.UTF-8"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(listDir(dir.path()),
            (std::vector<std::string>{name + ".asm", name + ".lst", name + ".obj", name + ".sym",
                                      "prog.asm", "prog.lst", "prog.obj"}));
  EXPECT_TRUE(contains(readFile(dir.file(name + ".lst")), " File: " + name + ".asm Created:"));

  RunResult help = runAsm180(dir.path(), {"--help"});
  EXPECT_TRUE(contains(help.out,
                       "  dev:name   the source in the directory dev\n"
                       "             (a dev of one letter, such as c:, is that drive)\n"));
}

std::vector<std::string> temporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : listDir(dir))
    if (name.find(".tmp") != std::string::npos) found.push_back(name);
  return found;
}

// Waits up to five seconds for the temporary files to go: Wine's server closes the files of
// a process, and so removes those still open, just after the process ends.
void awaitNoTemporaryFiles(const std::string& dir) {
  auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!temporaryFiles(dir).empty() && std::chrono::steady_clock::now() < closed)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Ctrl-C (Wine makes SIGINT one) while the macro output, the object file or the listing is
// being made: the console handler removes the temporary files, also the macro output that is
// closed and waits for the assembler, and the files of the run before stay as they were.
TEST(WindowsExecutable, CtrlCInAnyPhaseLeavesTheFilesOfTheRunBefore) {
  TempDir dir;
  std::string source = "define(`load',`LD A,$1')dnl\n";
  for (int k = 0; k < 150000; ++k) source += " load(" + std::to_string(k % 200) + ")\n";
  writeFile(dir.file("big.asm"), source);
  writeFile(dir.file("big.obj"), "good object\n");
  writeFile(dir.file("big.lst"), "good listing\n");
  for (const char* whileExists : {"big.mac.", "big.obj.", "big.lst."}) {
    // A run that ends before the file is seen, which Wine on a busy machine may make of it, is
    // started again, twice at most.
    int pid = -1, ended = -1;
    bool seen = false;
    for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
      pid = startAsm180(dir.path(), {"big"});
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool over = false;
      while (!seen && !over && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : temporaryFiles(dir.path()))
          if (name.rfind(whileExists, 0) == 0) seen = true;
        if (!seen) over = asm180Ended(pid, ended);
        if (!seen && !over) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!seen) {
        if (!over) {
          kill(pid, SIGINT);
          ended = waitAsm180(pid);
        }
        awaitNoTemporaryFiles(dir.path());
        writeFile(dir.file("big.obj"), "good object\n");
        writeFile(dir.file("big.lst"), "good listing\n");
      }
    }
    ASSERT_TRUE(seen) << whileExists << ": the runs ended with status " << ended;
    kill(pid, SIGINT);
    EXPECT_EQ(waitAsm180(pid), 0x3A) << whileExists;  // STATUS_CONTROL_C_EXIT, low byte
    awaitNoTemporaryFiles(dir.path());
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"big.asm", "big.lst", "big.obj"}))
        << whileExists;
    EXPECT_EQ(readFile(dir.file("big.obj")), "good object\n") << whileExists;
    EXPECT_EQ(readFile(dir.file("big.lst")), "good listing\n") << whileExists;
  }
}

// Killed outright, with no handler run: Windows removes the temporary files itself.
TEST(WindowsExecutable, AKilledRunLeavesNoTemporaryFile) {
  TempDir dir;
  std::string source;
  for (int i = 0; i < 1000000; ++i) source += " JP LATER\n";
  writeFile(dir.file("PROG.ASM"), source + "LATER:\n");
  const int pid = startAsm180(dir.path(), {"PROG", "-M1", "-L"});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (temporaryFiles(dir.path()).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool seen = temporaryFiles(dir.path()).size() == 2;
  // Killed while the run goes on, not in the moment between making a file and marking it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGKILL);
  waitAsm180(pid);
  ASSERT_TRUE(seen) << "the run never had both temporary files";
  awaitNoTemporaryFiles(dir.path());
  EXPECT_EQ(temporaryFiles(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace asm180::test
