// The helpers of test_support.h that need the POSIX system: directories, file times and
// running the executable (natively, or the Windows one under Wine).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "test_support.h"

namespace asm180::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "asm180-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    if (entry.is_directory(ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void setModificationTime(const std::string& path, int year, int month, int day, int hour,
                         int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  time_t seconds = timegm(&t);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set time of " + path);
}

std::vector<std::string> executableCommand() {
#ifdef ASM180_WINE_RUN
  return {ASM180_WINE_RUN, ASM180_WINE_PREFIX, ASM180_WINE, ASM180_EXE};
#else
  return {ASM180_EXE};
#endif
}

namespace {

// In the child after fork: becomes the program of command in cwd, or ends with 126 or 127.
[[noreturn]] void execCommand(const std::vector<std::string>& command, const std::string& cwd,
                              const std::vector<std::string>& env, const RunSetup& setup) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  if (setup.fileSizeLimit != 0) {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(setup.fileSizeLimit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (setup.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
    _exit(126);
  // Dispositions the test process changed are not handed on.
  signal(SIGPIPE, SIG_DFL);
  std::vector<std::string> environment = {"TZ=UTC", "PATH=/usr/bin:/bin"};
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<std::string> copies = command;
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

std::vector<std::string> asm180Command(const std::vector<std::string>& args) {
  std::vector<std::string> command = executableCommand();
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace

int startAsm180(const std::string& cwd, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    execCommand(asm180Command(args), cwd, env, {});
  }
  return pid;
}

int waitAsm180(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return statusOf(status);
}

bool asm180Ended(int pid, int& status) {
  int waitStatus = 0;
  if (waitpid(pid, &waitStatus, WNOHANG) != pid) return false;
  status = statusOf(waitStatus);
  return true;
}

RunResult runAsm180(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input, const std::vector<std::string>& env,
                    int timeoutSeconds, const RunSetup& setup) {
  return runProgram(asm180Command(args), cwd, input, env, timeoutSeconds, setup);
}

RunResult runProgram(const std::vector<std::string>& command, const std::string& cwd,
                     const std::string& input, const std::vector<std::string>& env,
                     int timeoutSeconds, const RunSetup& setup) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      close(fd);
    execCommand(command, cwd, env, setup);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  size_t written = 0;
  if (input.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (inPipe[1] >= 0) fds.push_back({inPipe[1], POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inPipe[1]) {
        ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 || written == input.size()) {
          close(inPipe[1]);
          inPipe[1] = -1;
        }
        continue;
      }
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        (p.fd == outPipe[0] ? outOpen : errOpen) = false;
        continue;
      }
      (p.fd == outPipe[0] ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  if (inPipe[1] >= 0) close(inPipe[1]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = statusOf(status);
  return result;
}

}  // namespace asm180::test
