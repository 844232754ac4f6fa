// The host on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "host/host.h"

namespace asm180::host {

[[noreturn]] void throwIoError(const std::string& name, int errorNumber) {
  throw FatalError(name + ": " + std::strerror(errorNumber));
}

void guardOutput(FileSystem& fs, const std::string& outputName, const std::string& sourceName) {
  if (fs.sameFile(outputName, sourceName))
    throw FatalError("output file " + outputName + " would overwrite the source");
}

std::optional<int64_t> parseSourceDateEpoch(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  return value;
}

namespace {

DateTime toDateTime(const std::tm& t) {
  return DateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Names of live temporary files, kept where a signal handler can reach them without
// allocating: fixed slots, each claimed, then filled, then marked live, so that the handler
// never reads a name while it is being written.
constexpr size_t kTempSlots = 16;
constexpr size_t kTempNameMax = 256;
std::array<char[kTempNameMax], kTempSlots> tempNames{};
std::array<std::atomic<bool>, kTempSlots> tempClaimed{};
std::array<std::atomic<bool>, kTempSlots> tempLive{};

int registerTemp(const std::string& name) {
  if (name.size() >= kTempNameMax) return -1;
  for (size_t i = 0; i < kTempSlots; ++i) {
    bool expected = false;
    if (tempClaimed[i].compare_exchange_strong(expected, true)) {
      std::memcpy(tempNames[i], name.c_str(), name.size() + 1);
      tempLive[i] = true;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void releaseTemp(int slot) {
  if (slot < 0) return;
  tempLive[static_cast<size_t>(slot)] = false;
  tempClaimed[static_cast<size_t>(slot)] = false;
}

extern "C" void removeTempsAndReraise(int signalNumber) {
  for (size_t i = 0; i < kTempSlots; ++i)
    if (tempLive[i]) unlink(tempNames[i]);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name, bool temporary)
      : fd_(fd),
        name_(std::move(name)),
        tempSlot_(temporary ? registerTemp(name_) : -1),
        temporary_(temporary) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (temporary_) {
      releaseTemp(tempSlot_);
      unlink(name_.c_str());
    }
  }

  size_t read(void* buffer, size_t count) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
      ssize_t n = ::read(fd_, p + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throwIoError(name_, errno);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  size_t write(const void* buffer, size_t count) override {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
      ssize_t n = ::write(fd_, p + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        throwIoError(name_, errno);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void seek(uint64_t position) override {
    if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) throwIoError(name_, errno);
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwIoError(name_, errno);
  }

  DateTime modificationTime() override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throwIoError(name_, errno);
    std::tm t{};
    time_t seconds = st.st_mtime;
    localtime_r(&seconds, &t);
    return toDateTime(t);
  }

  const std::string& name() const override { return name_; }

 private:
  int fd_;
  std::string name_;
  int tempSlot_;
  bool temporary_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> openRead(const std::string& name) override { return open(name, O_RDONLY); }
  std::unique_ptr<File> create(const std::string& name) override {
    return open(name, O_WRONLY | O_CREAT | O_TRUNC);
  }
  std::unique_ptr<File> openAppend(const std::string& name) override {
    return open(name, O_WRONLY | O_APPEND);
  }
  bool remove(const std::string& name) override { return unlink(name.c_str()) == 0; }
  bool exists(const std::string& name) override {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }
  bool isRegularFile(const std::string& name) override {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  std::vector<std::string> listDirectory(const std::string& directory) override {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }
  std::unique_ptr<File> createTemporary(const std::string& prefix) override {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::mt19937 generator(entropy() ^ static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string name = prefix + ".";
      for (int i = 0; i < 6; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
      name += ".tmp";
      int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) return std::make_unique<PosixFile>(fd, name, true);
      if (errno != EEXIST) throwIoError(name, errno);
    }
    throw FatalError(prefix + ": cannot find a free temporary file name");
  }
  int lastError() const override { return lastError_; }

 private:
  std::unique_ptr<File> open(const std::string& name, int flags) {
    struct stat st {};
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      lastError_ = EISDIR;
      return nullptr;
    }
    int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      lastError_ = errno;
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, name, false);
  }
  int lastError_ = 0;
};

class PosixConsole : public Console {
 public:
  void write(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
      throwIoError("standard output", errno);
  }
  bool readLine(std::string& text) override {
    std::fflush(stdout);
    text.clear();
    int c;
    bool any = false;
    while ((c = std::getc(stdin)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (text.size() < 255) text.push_back(static_cast<char>(c));
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return any;
  }
  void errorLine(std::string_view text) override {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  void flush() override {
    if (std::fflush(stdout) != 0) throwIoError("standard output", errno);
  }
  bool errorColorsAllowed() override {
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(STDERR_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
  }
};

class PosixClock : public Clock {
 public:
  DateTime now() override {
    std::tm t{};
    if (auto epoch = parseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"))) {
      time_t seconds = static_cast<time_t>(*epoch);
      if (gmtime_r(&seconds, &t) != nullptr) return toDateTime(t);
    }
    time_t seconds = std::time(nullptr);
    localtime_r(&seconds, &t);
    return toDateTime(t);
  }
};

}  // namespace

Console& systemConsole() {
  static PosixConsole console;
  return console;
}

FileSystem& systemFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

Clock& systemClock() {
  static PosixClock clock;
  return clock;
}

void installSignalHandlers() {
  for (int signalNumber : kCleanupSignals) {
    // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    std::signal(signalNumber, removeTempsAndReraise);
  }
}

}  // namespace asm180::host
