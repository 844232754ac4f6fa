// The host on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <new>
#include <vector>

#include "host/host.h"
#include "host/stdio_console.h"

namespace asm180::host {

[[noreturn]] void throwIoError(const std::string& name, int errorNumber) {
  throw FatalError(name + ": " + std::strerror(errorNumber));
}

NameSyntax nameSyntax() {
  return NameSyntax{'/', false};
}

std::string_view hostKind() {
  return "POSIX";
}

namespace {

DateTime toDateTime(const std::tm& t) {
  return DateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// Names of the live temporary files, where a signal handler can reach them without
// allocating: each slot holds a name copied to the heap before it is published with one
// atomic store, and is emptied before the name is freed, so the handler never reads a name
// that is being written or freed. The slots outnumber what a run can have at once: the
// assembler's two temporaries, the macro output and every output file, one per segment.
constexpr size_t kTempSlots = 1024;
std::array<std::atomic<char*>, kTempSlots> tempNames{};

int registerTemp(const std::string& name) {
  char* copy = strdup(name.c_str());
  if (copy == nullptr) throw std::bad_alloc();
  for (size_t i = 0; i < kTempSlots; ++i) {
    char* expected = nullptr;
    if (tempNames[i].compare_exchange_strong(expected, copy)) return static_cast<int>(i);
  }
  std::free(copy);
  return -1;
}

void releaseTemp(int slot) {
  if (slot < 0) return;
  std::free(tempNames[static_cast<size_t>(slot)].exchange(nullptr));
}

extern "C" void removeTempsAndReraise(int signalNumber) {
  for (auto& slot : tempNames)
    if (char* name = slot.load()) unlink(name);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// A new file created exclusively under prefix + "." + six random characters + ".tmp", and
// registered for removal by the signal handlers; no signal can come between the two. The last
// part of prefix is cut to 100 bytes, so that a final name as long as the host allows still
// has room for the rest. Returns the descriptor and sets slot, or returns -1 with errno set.
int createUnique(const std::string& prefix, int flags, mode_t mode, std::string& name,
                 int& slot) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kMaxStem = 100;
  size_t slash = prefix.rfind('/');
  size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  std::string stem = prefix.substr(0, fileStart + std::min(prefix.size() - fileStart, kMaxStem));
  // The exclusive create makes the name safe; the clock and the process only make a clash
  // unlikely, without the cost of seeding a large generator for six letters.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                   static_cast<uint64_t>(getpid()) << 40 ^ reinterpret_cast<uintptr_t>(&now);
  auto generator = [&state] {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  int fd = -1;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = stem + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
    name += ".tmp";
    fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) break;
  }
  int error = errno;
  bool registered = fd >= 0 && (slot = registerTemp(name)) >= 0;
  if (fd >= 0 && !registered) {
    ::close(fd);
    unlink(name.c_str());
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd >= 0 && !registered) throw FatalError(name + ": too many temporary files at once");
  errno = error;
  return fd;
}

// Removes a temporary file before it leaves the handlers' list, so that a signal between the
// two steps finds nothing left to do.
void removeTemp(const std::string& name, int slot) {
  unlink(name.c_str());
  releaseTemp(slot);
}

// Follows symbolic links from name to the file they lead to; a link's relative target is
// taken from the link's own directory. The result need not exist. False, with errno set, when
// there are too many links or one cannot be read.
bool resolveLinks(const std::string& name, std::string& target) {
  target = name;
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    while ((n = readlink(target.c_str(), text.data(), text.size())) >= 0 &&
           static_cast<size_t>(n) == text.size())
      text.resize(text.size() * 2);
    if (n < 0) return false;
    std::string next(text.data(), static_cast<size_t>(n));
    if (next.empty()) {
      errno = ENOENT;
      return false;
    }
    size_t slash = target.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
    target = std::move(next);
  }
  errno = ELOOP;
  return false;
}

// What the files of this host share: block transfers over a descriptor, with the name that
// messages show.
template <class Base>
class DescriptorFile : public Base {
 public:
  DescriptorFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~DescriptorFile() override {
    if (fd_ >= 0) ::close(fd_);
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
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
          writeError_ = errno;
          break;
        }
        throwIoError(name_, errno);
      }
      if (n == 0) {
        writeError_ = ENOSPC;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (done < count) shortWrite_ = true;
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

  std::optional<int64_t> modificationSeconds() override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throwIoError(name_, errno);
    return static_cast<int64_t>(st.st_mtime);
  }

  const std::string& name() const override { return name_; }
  int lastWriteError() const override { return writeError_; }

 protected:
  int fd_;
  std::string name_;
  bool shortWrite_ = false;
  int writeError_ = ENOSPC;
};

// A file opened by name, or a temporary file that goes with its object.
class PosixFile : public DescriptorFile<File> {
 public:
  // tempSlot: the slot of a temporary file, which goes with the object; -1 for any other.
  PosixFile(int fd, std::string name, int tempSlot)
      : DescriptorFile(fd, std::move(name)), tempSlot_(tempSlot) {}
  ~PosixFile() override {
    if (tempSlot_ >= 0) removeTemp(name_, tempSlot_);
  }

 private:
  int tempSlot_;
};

// An output: written into temporary_ (when it is not written directly) and renamed over
// target_, the final name with its links resolved.
class PosixOutputFile : public DescriptorFile<OutputFile> {
 public:
  PosixOutputFile(int fd, std::string name, std::string temporary, int tempSlot,
                  std::string target)
      : DescriptorFile(fd, std::move(name)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        tempSlot_(tempSlot) {}
  ~PosixOutputFile() override { removeTemporary(); }

  bool commit() override {
    close();
    if (temporary_.empty()) return !shortWrite_;
    if (shortWrite_) {
      removeTemporary();
      return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) throwIoError(name_, errno);
    releaseTemp(tempSlot_);
    temporary_.clear();
    return true;
  }

 private:
  void removeTemporary() {
    if (temporary_.empty()) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    removeTemp(temporary_, tempSlot_);
    temporary_.clear();
  }

  std::string temporary_;
  std::string target_;
  int tempSlot_;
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
  std::unique_ptr<OutputFile> createOutput(const std::string& name) override {
    std::string target;
    if (!resolveLinks(name, target)) return failed(errno);
    struct stat st {};
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return failed(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
      int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) return failed(errno);
      return std::make_unique<PosixOutputFile>(fd, name, "", -1, target);
    }
    std::string temporary;
    int slot = -1;
    int fd = createUnique(target, O_WRONLY, 0666, temporary, slot);
    if (fd < 0) return failed(errno);
    auto output = std::make_unique<PosixOutputFile>(fd, name, temporary, slot, target);
    // The file replaced keeps the permissions it was given.
    if (exists) fchmod(fd, st.st_mode & 07777);
    return output;
  }
  bool remove(const std::string& name) override { return unlink(name.c_str()) == 0; }
  bool exists(const std::string& name) override {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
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
    std::optional<FileIdentity> x = identify(a), y = identify(b);
    return x && y && *x == *y;
  }
  std::optional<FileIdentity> identify(const std::string& name) override {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                        S_ISREG(st.st_mode), S_ISDIR(st.st_mode)};
  }
  // The target of the links, as createOutput resolves them.
  std::optional<OutputPlace> outputPlace(const std::string& name) override {
    std::string target;
    if (!resolveLinks(name, target)) return std::nullopt;
    return FileSystem::outputPlace(target);
  }
  std::unique_ptr<File> createTemporary(const std::string& prefix) override {
    std::string name;
    int slot = -1;
    int fd = createUnique(prefix, O_RDWR, 0600, name, slot);
    if (fd >= 0) return std::make_unique<PosixFile>(fd, name, slot);
    if (errno == EEXIST) throw FatalError(prefix + ": cannot find a free temporary file name");
    throwIoError(name, errno);
  }
  int lastError() const override { return lastError_; }

 private:
  std::unique_ptr<File> open(const std::string& name, int flags) {
    struct stat st {};
    const bool exists = stat(name.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
      lastError_ = EISDIR;
      return nullptr;
    }
    // What the run reads it may read again, from any place: a pipe or a device could only be
    // read once, and opening a pipe waits for a writer.
    if (exists && flags == O_RDONLY && !S_ISREG(st.st_mode)) {
      lastError_ = EINVAL;
      return nullptr;
    }
    int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
      lastError_ = errno;
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd, name, -1);
  }
  std::unique_ptr<OutputFile> failed(int errorNumber) {
    lastError_ = errorNumber;
    return nullptr;
  }
  int lastError_ = 0;
};

class PosixConsole : public StdioConsole {
 public:
  bool errorColorsAllowed() override { return isatty(STDERR_FILENO) == 1 && colorsWanted(); }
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

  DateTime sourceTime(File& source) override {
    std::optional<int64_t> epoch = parseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    if (!epoch) return source.modificationTime();
    const std::optional<int64_t> modified = source.modificationSeconds();
    std::tm t{};
    time_t seconds = static_cast<time_t>(modified ? std::min(*modified, *epoch) : *epoch);
    if (gmtime_r(&seconds, &t) == nullptr) return source.modificationTime();
    return toDateTime(t);
  }
};

// Standard input and output as the descriptors give them, without the C streams' buffers, so
// that what is waiting can be told from the descriptor.
class PosixChannel : public ByteChannel {
 public:
  // A reader that goes away would otherwise end the process with SIGPIPE on the next write.
  PosixChannel() { std::signal(SIGPIPE, SIG_IGN); }
  size_t read(void* buffer, size_t count) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, count);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return 0;
    }
  }
  bool inputWaiting() override {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
      const int n = poll(&input, 1, 0);
      if (n >= 0) return n > 0;
      if (errno != EINTR) return true;  // the read then says what is wrong
    }
  }
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
};

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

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

ByteChannel& standardChannel() {
  static PosixChannel channel;
  return channel;
}

void installSignalHandlers() {
  // Every signal whose default action ends the process, apart from the two that cannot be
  // caught and the file-size limit's, which is ignored below.
  static const int kEndingSignals[] = {
      SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
      SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPOLL
      SIGPOLL,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGEMT
      SIGEMT,
#endif
#ifdef SIGLOST
      SIGLOST,
#endif
  };
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
#endif
  struct sigaction action {};
  action.sa_handler = removeTempsAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : signals) sigaddset(&action.sa_mask, signalNumber);
  // One call per signal sets the handler and reads what was there: a signal the caller chose
  // to ignore (nohup, a shell's background job), or that a tool the program runs under already
  // handles, gets its own back. All are blocked meanwhile, so none meets the handler it should
  // not have; one ignored meanwhile is discarded when its disposition is restored.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  for (int signalNumber : signals) {
    struct sigaction current {};
    if (sigaction(signalNumber, &action, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0)
      sigaction(signalNumber, &current, nullptr);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  // Beyond a file-size limit a write then fails with EFBIG, which the writers report.
  std::signal(SIGXFSZ, SIG_IGN);
}

struct EndingSignalsHeld::Previous {
  sigset_t mask;
};

// Every signal is held, as while a temporary file is made and registered: the ones that end
// the process are all among them.
EndingSignalsHeld::EndingSignalsHeld() : previous_(std::make_unique<Previous>()) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous_->mask);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_->mask, nullptr);
}

}  // namespace asm180::host
