// Helpers shared by the tests: temporary directories, files, running the executable and an
// in-process host whose console, clock and file faults the test controls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

#ifdef _WIN32
// The POSIX calls with which tests set their environment. A Windows process takes its time
// zone from the system, not from TZ: the Windows tests run in UTC from their start.
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#endif

namespace asm180::test {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a directory the current one for the lifetime of the object.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& path);
  ~ChangeDir();

 private:
  std::string previous_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);
// Sets the modification time, read as UTC.
void setModificationTime(const std::string& path, int year, int month, int day, int hour,
                         int minute, int second);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);

// The command that runs the executable under test, program first: build/asm180, or the
// Wine runner, its prefix, Wine and asm180.exe.
std::vector<std::string> executableCommand();

// True where the host under test is Windows: in the Windows build of the unit tests, and in
// the native harness that runs the end-to-end tests against asm180.exe under Wine.
constexpr bool kWindowsHost =
#if defined(_WIN32) || defined(ASM180_WINE_RUN)
    true;
#else
    false;
#endif

// Skips the rest of a test that checks what only a POSIX host has or does (signals, symbolic
// links, /dev/full, resource limits, the POSIX reading of a rule) where the host under test is
// Windows; the reason says why it does not apply there.
#define ASM180_POSIX_HOST_ONLY(reason) \
  if (::asm180::test::kWindowsHost) GTEST_SKIP() << "POSIX host only: " << (reason)

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timedOut = false;
};

// How the process is set up beyond its arguments.
struct RunSetup {
  uint64_t fileSizeLimit = 0;  // bytes a file may grow to (RLIMIT_FSIZE); 0 for no limit
  bool unprivileged = false;   // started by root, run as nobody, so that permissions hold
};

// Runs build/asm180 in the directory cwd with the given arguments and standard input.
// The environment holds only TZ=UTC, PATH, and the entries of env ("NAME=value").
// Where the tests are built against the Windows executable, asm180.exe runs under Wine.
RunResult runAsm180(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input = "", const std::vector<std::string>& env = {},
                    int timeoutSeconds = 60, const RunSetup& setup = {});
// The same for any program: command holds the program, then its arguments.
RunResult runProgram(const std::vector<std::string>& command, const std::string& cwd,
                     const std::string& input = "", const std::vector<std::string>& env = {},
                     int timeoutSeconds = 60, const RunSetup& setup = {});

// Starts build/asm180 as runAsm180 does, with no input and its output thrown away, and
// returns at once with its process id; waitAsm180 returns its exit status (128 + the signal
// number when a signal ended it).
int startAsm180(const std::string& cwd, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {});
int waitAsm180(int pid);
// Whether it has ended, with its exit status then, without waiting.
bool asm180Ended(int pid, int& status);

// A console that records everything written and serves prepared input lines.
class CaptureConsole : public host::Console {
 public:
  std::string out;
  std::string err;
  std::deque<std::string> input;
  void write(std::string_view text) override { out.append(text); }
  bool readLine(std::string& text) override;
  void errorLine(std::string_view text) override {
    err.append(text);
    err += '\n';
  }
  void flush() override {}
};

class FixedClock : public host::Clock {
 public:
  host::DateTime time{2026, 12, 22, 9, 5, 7};
  host::DateTime now() override { return time; }
};

// The real file system, except that writes to a chosen file stop short after a number of
// bytes (a full disk), and chosen names cannot be created.
class FaultyFileSystem : public host::FileSystem {
 public:
  std::map<std::string, size_t> writeLimit;  // file name -> bytes it can take
  std::vector<std::string> cannotCreate;

  std::unique_ptr<host::File> openRead(const std::string& name) override;
  std::unique_ptr<host::File> create(const std::string& name) override;
  std::unique_ptr<host::File> openAppend(const std::string& name) override;
  std::unique_ptr<host::OutputFile> createOutput(const std::string& name) override;
  bool remove(const std::string& name) override;
  bool exists(const std::string& name) override;
  std::vector<std::string> listDirectory(const std::string& directory) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  std::optional<host::FileIdentity> identify(const std::string& name) override;
  std::unique_ptr<host::File> createTemporary(const std::string& prefix) override;
  int lastError() const override;

 private:
  std::unique_ptr<host::File> limit(std::unique_ptr<host::File> file);
};

// A host made of a CaptureConsole, the real or faulty file system and a FixedClock.
struct TestHost {
  CaptureConsole console;
  FaultyFileSystem fs;
  FixedClock clock;
  host::Host host{console, fs, clock};
};

}  // namespace asm180::test
