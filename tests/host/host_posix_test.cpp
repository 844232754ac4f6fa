// The POSIX host: signals that end a process, permissions kept, symbolic links, devices,
// file-size limits and hard links.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "host/guarded_file_system.h"
#include "host/host.h"
#include "test_support.h"

namespace asm180 {
namespace {

using test::ChangeDir;
using test::TempDir;

// Runs body in a child process in dir and returns its wait status.
template <class Body>
int inChild(const std::string& dir, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(100);
    body();
    _exit(7);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// In a child process: a temporary file and a pending output over an existing file are made,
// in a directory whose path is longer than any fixed slot would hold, then the signal is
// raised. Returns the wait status; `left` gets the names left in that directory.
int raiseWithTemporaries(const TempDir& dir, int signalNumber, bool ignored,
                         std::vector<std::string>& left) {
  std::string deep = dir.path() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                     std::string(120, 'f');
  std::filesystem::create_directories(deep);
  test::writeFile(deep + "/prog.obj", "old object\n");
  int status = inChild(dir.path(), [&] {
    std::signal(signalNumber, ignored ? SIG_DFL : SIG_DFL);
    if (ignored) std::signal(signalNumber, SIG_IGN);
    host::installSignalHandlers();
    auto& fs = host::systemFileSystem();
    auto temporary = fs.createTemporary(deep + "/z1z1z1z1");
    auto output = fs.createOutput(deep + "/prog.obj");
    if (!output || output->write("partial", 7) != 7) _exit(101);
    std::raise(signalNumber);
    _exit(7);  // an ignored signal: leave without removing anything
  });
  left = test::listDir(deep);
  EXPECT_EQ(test::readFile(deep + "/prog.obj"), "old object\n") << signalNumber;
  return status;
}

TEST(HostTemporaryFiles, RemovedWhenASignalEndsTheProcess) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT, SIGRTMIN + 1}) {
    TempDir dir;
    std::vector<std::string> left;
    int status = raiseWithTemporaries(dir, signalNumber, false, left);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
    EXPECT_EQ(left, std::vector<std::string>{"prog.obj"}) << signalNumber;
  }
  // A signal ignored by whoever started the program stays ignored.
  TempDir dir;
  std::vector<std::string> left;
  int status = raiseWithTemporaries(dir, SIGHUP, true, left);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  EXPECT_EQ(left.size(), 3u);
}

TEST(HostTemporaryFiles, ASignalHandledBeforeKeepsItsHandlerAndTheMaskStays) {
  TempDir dir;
  int status = inChild(dir.path(), [] {
    std::signal(SIGUSR1, [](int) { _exit(9); });
    sigset_t blocked, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    host::installSignalHandlers();
    sigprocmask(SIG_SETMASK, nullptr, &after);
    if (sigismember(&after, SIGUSR2) != 1 || sigismember(&after, SIGINT) != 0) _exit(102);
    std::raise(SIGUSR1);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

// Two spellings of one place compare equal in this form, as the checks of the outputs need.
TEST(HostNames, LexicallyNormalFormOfPosixNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"prog.obj", "prog.obj"},
      {"./prog.obj", "prog.obj"},
      {"out/../prog.obj", "prog.obj"},
      {"out//sub/./prog.obj", "out/sub/prog.obj"},
      {"a/b/..", "a/"},
      {"a/..", "."},
      {".", "."},
      {"a/.", "a/"},
      {"dir/", "dir/"},
      {"../x", "../x"},
      {"../../x/..", "../.."}, {"../", ".."},
      {"a/../../x", "../x"},
      {"/../x", "/x"},
      {"//x//", "/x/"},
      {"/", "/"},
  };
  for (const auto& [name, normal] : cases) EXPECT_EQ(host::lexicallyNormal(name), normal) << name;
}

TEST(HostOutputFiles, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  ChangeDir cd(dir.path());
  test::writeFile("prog.lst", "old listing\n");
  chmod("prog.lst", 0640);
  auto output = host::systemFileSystem().createOutput("prog.lst");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->write("new", 3), 3u);
  EXPECT_TRUE(output->commit());
  EXPECT_EQ(test::readFile("prog.lst"), "new");
  struct stat st {};
  stat("prog.lst", &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(HostOutputFiles, LinksAreResolvedAndDevicesWrittenDirectly) {
  TempDir dir;
  ChangeDir cd(dir.path());
  auto& fs = host::systemFileSystem();
  std::filesystem::create_directory("real");
  test::writeFile("real/prog.lst", "old\n");
  symlink("real/prog.lst", "prog.lst");  // relative to the link's directory
  symlink("../new.obj", "real/link");    // dangling, and one link further
  symlink("real/link", "prog.obj");
  symlink("/dev/null", "prog.sym");
  symlink("/dev/full", "prog.mac");
  symlink("loop", "loop");
  {
    auto listing = fs.createOutput("prog.lst");
    auto object = fs.createOutput("prog.obj");
    auto symbols = fs.createOutput("prog.sym");
    ASSERT_TRUE(listing && object && symbols);
    // The temporaries go beside the targets; a device is written as it is.
    EXPECT_EQ(test::listDir("real").size(), 3u);
    listing->write("new\n", 4);
    object->write("obj", 3);
    EXPECT_EQ(symbols->write("sym", 3), 3u);
    EXPECT_TRUE(listing->commit());
    EXPECT_TRUE(object->commit());
    EXPECT_TRUE(symbols->commit());
    // A device that refuses the bytes: the output is not whole.
    auto full = fs.createOutput("prog.mac");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->write("x", 1), 0u);
    EXPECT_EQ(full->lastWriteError(), ENOSPC);
    EXPECT_FALSE(full->commit());
  }
  EXPECT_TRUE(std::filesystem::is_symlink("prog.lst"));
  EXPECT_TRUE(std::filesystem::is_symlink("prog.obj"));
  EXPECT_EQ(test::readFile("real/prog.lst"), "new\n");
  EXPECT_EQ(test::readFile("new.obj"), "obj");
  EXPECT_EQ(test::listDir("real"), (std::vector<std::string>{"link", "prog.lst"}));
  EXPECT_EQ(fs.createOutput("loop"), nullptr);
  EXPECT_EQ(fs.lastError(), ELOOP);
  EXPECT_EQ(fs.createOutput("real"), nullptr);
  EXPECT_EQ(fs.lastError(), EISDIR);
}

TEST(HostOutputFiles, AShortWriteNeverReplacesAndAFailedRenameIsFatal) {
  TempDir dir;
  test::writeFile(dir.file("prog.obj"), "old object\n");
  // Beyond a file-size limit a write is short (the signal of the limit is ignored), and the
  // output that lost bytes goes without replacing the old file.
  int status = inChild(dir.path(), [] {
    host::installSignalHandlers();
    struct rlimit limit {
      1000, 1000
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    auto output = host::systemFileSystem().createOutput("prog.obj");
    std::string block(4096, 'x');
    if (output->write(block.data(), block.size()) != 1000) _exit(101);
    if (output->lastWriteError() != EFBIG) _exit(102);
    _exit(output->commit() ? 103 : 0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test::readFile(dir.file("prog.obj")), "old object\n");
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"prog.obj"});
  // A directory made where the output was to go: the rename fails.
  {
    auto output = host::systemFileSystem().createOutput(dir.file("prog.lst"));
    std::filesystem::create_directory(dir.file("prog.lst"));
    std::filesystem::create_directory(dir.file("prog.lst/inside"));
    try {
      output->commit();
      ADD_FAILURE() << "no fatal error";
    } catch (const host::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), dir.file("prog.lst") + ": Is a directory");
    }
  }
  EXPECT_EQ(test::listDir(dir.path()), (std::vector<std::string>{"prog.lst", "prog.obj"}));
}

TEST(HostGuardedFiles, NoOutputReplacesTheSourceOrAFileRead) {
  TempDir dir;
  ChangeDir cd(dir.path());
  for (const char* name : {"prog.mac", "defs.inc", "late.inc", "other.lst"})
    test::writeFile(name, name);
  symlink("prog.mac", "prog.lst");
  symlink("/dev/null", "null.inc");
  std::filesystem::create_hard_link("defs.inc", "defs.sym");
  host::GuardedFileSystem fs(host::systemFileSystem());
  fs.noteSource("prog.mac");
  ASSERT_NE(fs.openRead("defs.inc"), nullptr);
  // A device is not read (it could not be read again), and no file of the user's.
  ASSERT_EQ(fs.openRead("null.inc"), nullptr);
  struct Case {
    const char* output;
    const char* message;  // "" when the output may be written
  } cases[] = {
      {"./prog.mac", "output file ./prog.mac would overwrite the source"},
      {"prog.lst", "output file prog.lst would overwrite the source"},  // a link to it
      {"defs.sym", "output file defs.sym would overwrite the included file defs.inc"},
      {"defs.inc", "output file defs.inc would overwrite the included file defs.inc"},
      {"other.lst", ""},
      {"new.obj", ""},
      {"null.inc", ""},  // a device is no file of the user's
  };
  for (const Case& c : cases) {
    try {
      std::unique_ptr<host::OutputFile> out = fs.createOutput(c.output);
      EXPECT_STREQ(c.message, "") << c.output;
      EXPECT_NE(out, nullptr) << c.output;
    } catch (const host::FatalError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.output;
    }
  }
  // Each way round: a file read after an output over it was started.
  try {
    fs.openRead("other.lst");
    ADD_FAILURE() << "no fatal error";
  } catch (const host::FatalError& e) {
    EXPECT_STREQ(e.what(), "output file other.lst would overwrite the included file other.lst");
  }
  EXPECT_NE(fs.openRead("late.inc"), nullptr);
  for (const char* name : {"prog.mac", "defs.inc", "late.inc", "other.lst"})
    EXPECT_EQ(test::readFile(name), name);
}

volatile sig_atomic_t signalsTaken = 0;
extern "C" void takeSignal(int) { signalsTaken = signalsTaken + 1; }

// A signal that comes while the hold lasts takes effect when it ends, and a signal the caller
// had blocked before stays blocked after.
TEST(HostSignals, AreHeldWhileTheOutputsTakeTheirNames) {
  struct sigaction action {}, before1 {}, before2 {};
  action.sa_handler = takeSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &before1);
  sigaction(SIGUSR2, &action, &before2);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  signalsTaken = 0;
  {
    host::EndingSignalsHeld held;
    raise(SIGUSR1);
    raise(SIGUSR2);
    EXPECT_EQ(signalsTaken, 0);
  }
  EXPECT_EQ(signalsTaken, 1) << "SIGUSR1, once the hold ended";
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(signalsTaken, 2) << "SIGUSR2, once the caller let it through";
  sigaction(SIGUSR1, &before1, nullptr);
  sigaction(SIGUSR2, &before2, nullptr);
}

// Outputs started one after another in one run, in order: each that would land where an
// earlier one lands stops the run, whether the file exists yet or not; a device is shared.
TEST(HostGuardedFiles, NoTwoOutputsAreOneFile) {
  TempDir dir;
  ChangeDir cd(dir.path());
  std::filesystem::create_directory("sub");
  test::writeFile("old.lst", "old\n");
  std::filesystem::create_hard_link("old.lst", "old.sym");
  symlink("b.seg", "b.sld");  // b.seg does not exist
  symlink("/dev/null", "null.xrf");
  host::GuardedFileSystem fs(host::systemFileSystem());
  fs.noteSource("prog.asm");
  struct Case {
    const char* output;
    const char* message;  // "" when the output may be written
  } cases[] = {
      {"a.obj", ""},
      {"a.obj", "output file a.obj is also another output of the run"},
      {"sub/../a.obj", "output file sub/../a.obj is also the output file a.obj"},
      {"sub/a.obj", ""},
      {"A.OBJ", ""},
      {"b.seg", ""},
      {"b.sld", "output file b.sld is also the output file b.seg"},
      {"old.lst", ""},
      {"old.sym", "output file old.sym is also the output file old.lst"},
      {"/dev/null", ""},
      {"null.xrf", ""},
  };
  std::vector<std::unique_ptr<host::OutputFile>> started;
  for (const Case& c : cases) {
    try {
      started.push_back(fs.createOutput(c.output));
      EXPECT_STREQ(c.message, "") << c.output;
      EXPECT_NE(started.back(), nullptr) << c.output;
    } catch (const host::FatalError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.output;
    }
  }
}

}  // namespace
}  // namespace asm180
