#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

ChangeDir::ChangeDir(const std::string& path) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ChangeDir::~ChangeDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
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

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// In the child after fork: becomes asm180 in cwd, or ends with 126 or 127.
[[noreturn]] void execAsm180(const std::string& cwd, const std::vector<std::string>& args,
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
  std::vector<char*> argv;
  std::string exe = ASM180_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(exe.c_str(), argv.data(), envp.data());
  _exit(127);
}

int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

}  // namespace

int startAsm180(const std::string& cwd, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    execAsm180(cwd, args, env, {});
  }
  return pid;
}

int waitAsm180(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return statusOf(status);
}

RunResult runAsm180(const std::string& cwd, const std::vector<std::string>& args,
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
    execAsm180(cwd, args, env, setup);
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

bool CaptureConsole::readLine(std::string& text) {
  if (input.empty()) return false;
  text = input.front().substr(0, 255);
  input.pop_front();
  return true;
}

namespace {

// Passes everything through, but takes at most `room` bytes of writes in all.
template <class Base>
class Limited : public Base {
 public:
  Limited(std::unique_ptr<Base> inner, size_t room) : inner_(std::move(inner)), room_(room) {}
  size_t read(void* buffer, size_t count) override { return inner_->read(buffer, count); }
  size_t write(const void* buffer, size_t count) override {
    size_t n = std::min(count, room_);
    size_t done = n == 0 ? 0 : inner_->write(buffer, n);
    room_ -= done;
    if (done < count) shortWrite_ = true;
    return done;
  }
  void seek(uint64_t position) override { inner_->seek(position); }
  void close() override { inner_->close(); }
  host::DateTime modificationTime() override { return inner_->modificationTime(); }
  const std::string& name() const override { return inner_->name(); }

 protected:
  std::unique_ptr<Base> inner_;
  size_t room_;
  bool shortWrite_ = false;
};

using LimitedFile = Limited<host::File>;

class LimitedOutput : public Limited<host::OutputFile> {
 public:
  using Limited::Limited;
  // Cut short here, the output is as incomplete as one cut short by the system.
  bool commit() override {
    if (!shortWrite_) return inner_->commit();
    inner_->close();
    return false;
  }
};

bool matches(const std::string& name, const std::string& pattern) {
  return name == pattern || name.rfind(pattern, 0) == 0;  // exact name or prefix
}

}  // namespace

std::unique_ptr<host::File> FaultyFileSystem::limit(std::unique_ptr<host::File> file) {
  if (!file) return file;
  for (auto& [pattern, room] : writeLimit)
    if (matches(file->name(), pattern)) return std::make_unique<LimitedFile>(std::move(file), room);
  return file;
}

std::unique_ptr<host::File> FaultyFileSystem::openRead(const std::string& name) {
  return host::systemFileSystem().openRead(name);
}

std::unique_ptr<host::File> FaultyFileSystem::create(const std::string& name) {
  for (auto& pattern : cannotCreate)
    if (matches(name, pattern)) return nullptr;
  return limit(host::systemFileSystem().create(name));
}

std::unique_ptr<host::File> FaultyFileSystem::openAppend(const std::string& name) {
  return limit(host::systemFileSystem().openAppend(name));
}

std::unique_ptr<host::OutputFile> FaultyFileSystem::createOutput(const std::string& name) {
  for (auto& pattern : cannotCreate)
    if (matches(name, pattern)) return nullptr;
  std::unique_ptr<host::OutputFile> file = host::systemFileSystem().createOutput(name);
  if (!file) return file;
  for (auto& [pattern, room] : writeLimit)
    if (matches(name, pattern)) return std::make_unique<LimitedOutput>(std::move(file), room);
  return file;
}

bool FaultyFileSystem::remove(const std::string& name) {
  return host::systemFileSystem().remove(name);
}

bool FaultyFileSystem::exists(const std::string& name) {
  return host::systemFileSystem().exists(name);
}

std::vector<std::string> FaultyFileSystem::listDirectory(const std::string& directory) {
  return host::systemFileSystem().listDirectory(directory);
}

bool FaultyFileSystem::sameFile(const std::string& a, const std::string& b) {
  return host::systemFileSystem().sameFile(a, b);
}

std::optional<host::FileIdentity> FaultyFileSystem::identify(const std::string& name) {
  return host::systemFileSystem().identify(name);
}

std::unique_ptr<host::File> FaultyFileSystem::createTemporary(const std::string& prefix) {
  return limit(host::systemFileSystem().createTemporary(prefix));
}

int FaultyFileSystem::lastError() const { return host::systemFileSystem().lastError(); }

}  // namespace asm180::test
