// The host's temporary files and the POSIX signals that end a process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "host/host.h"
#include "test_support.h"

namespace asm180 {
namespace {

using test::TempDir;

// In a child process: a temporary file is made, then the signal is raised. Returns the wait
// status and the names left in the directory.
std::pair<int, std::vector<std::string>> raiseWithTemporary(int signalNumber, bool ignored) {
  TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(100);
    std::signal(signalNumber, ignored ? SIG_IGN : SIG_DFL);
    host::installSignalHandlers();
    auto file = host::systemFileSystem().createTemporary("z1z1z1z1");
    std::raise(signalNumber);
    _exit(7);  // an ignored signal: leave without removing anything
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {status, test::listDir(dir.path())};
}

TEST(HostTemporaryFiles, RemovedWhenASignalEndsTheProcess) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    auto [status, left] = raiseWithTemporary(signalNumber, false);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
    EXPECT_TRUE(left.empty()) << signalNumber;
  }
  // A signal ignored by whoever started the program stays ignored.
  auto [status, left] = raiseWithTemporary(SIGHUP, true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
  EXPECT_EQ(left.size(), 1u);
}

}  // namespace
}  // namespace asm180
