// The host on Windows: the Win32 API with wide-character names, the program's texts in UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include "host/host.h"
#include "host/stdio_console.h"

namespace asm180::host {

namespace {

// Failures that have no errno of their own: lastError() hands them on as these numbers, and
// throwIoError() names them. kWin32Error + code carries any other Win32 error code.
constexpr int kReservedName = 0x10001;
constexpr int kNoSuchDrive = 0x10002;
constexpr int kWin32Error = 0x20000;

// The longest path Windows takes without the "\\?\" prefix, less the room CreateDirectory
// keeps for an 8.3 name.
constexpr size_t kShortPathLimit = MAX_PATH - 12;
// Windows' limits of a whole path (with the prefix) and of one of its parts.
constexpr size_t kLongPathLimit = 32767;
constexpr size_t kPartLimit = 255;

int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return kWin32Error + static_cast<int>(code);
  }
}

std::string fromWide(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string fromWide(const std::wstring& text) {
  return fromWide(text.data(), text.size());
}

// The program's names are UTF-8; bytes that are not (a name in a source saved in the ANSI code
// page) are read in that code page.
std::wstring toWide(const std::string& text) {
  if (text.empty()) return {};
  UINT codePage = CP_UTF8;
  int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                              static_cast<int>(text.size()), nullptr, 0);
  if (n == 0) {
    codePage = CP_ACP;
    n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  }
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(),
                      static_cast<int>(text.size()), out.data(), n);
  return out;
}

bool isSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

wchar_t upperAscii(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Whether the last part of a name is one of the names Windows keeps for its devices (CON,
// NUL, AUX, PRN, COM1 to COM9, LPT1 to LPT9, the console's CONIN$ and CONOUT$), with or
// without an extension: opening it would read the keyboard or write to nowhere.
bool isReservedName(const std::wstring& name) {
  size_t start = name.find_last_of(L"\\/:");
  start = start == std::wstring::npos ? 0 : start + 1;
  std::wstring part = name.substr(start);
  part = part.substr(0, part.find(L'.'));
  while (!part.empty() && part.back() == L' ') part.pop_back();
  for (wchar_t& c : part) c = upperAscii(c);
  if (part == L"CON" || part == L"NUL" || part == L"AUX" || part == L"PRN" || part == L"CONIN$" ||
      part == L"CONOUT$")
    return true;
  if (part.size() == 4 && (part.compare(0, 3, L"COM") == 0 || part.compare(0, 3, L"LPT") == 0)) {
    wchar_t digit = part[3];
    // The superscript digits 1, 2 and 3 count as digits here too.
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
           digit == L'\u00b3';
  }
  return false;
}

bool hasPartTooLong(const std::wstring& name) {
  size_t length = 0;
  for (wchar_t c : name) {
    if (isSeparator(c)) {
      length = 0;
    } else if (++length > kPartLimit) {
      return true;
    }
  }
  return false;
}

// A name as the Win32 API takes it, or an error number for lastError(). Names too long for
// the ordinary limit are made absolute and given the "\\?\" prefix, which turns off the limit.
struct Win32Name {
  std::wstring path;
  int error = 0;
};

Win32Name win32Name(const std::string& name) {
  std::wstring wide = toWide(name);
  if (isReservedName(wide)) return {{}, kReservedName};
  if (hasPartTooLong(wide)) return {{}, ENAMETOOLONG};
  if (wide.size() < kShortPathLimit && wide.rfind(L"\\\\?\\", 0) != 0) {
    // A relative name is short only if the current directory leaves it room.
    DWORD full = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (full != 0 && full <= kShortPathLimit) return {wide, 0};
  }
  if (wide.rfind(L"\\\\?\\", 0) == 0) return {wide, 0};
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {{}, errnoOf(GetLastError())};
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(size);
  std::wstring prefixed =
      full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  if (prefixed.size() >= kLongPathLimit) return {{}, ENAMETOOLONG};
  return {prefixed, 0};
}

// The error number of a failed open of name: a drive letter that names no drive is told
// apart from a missing directory.
int openError(const std::wstring& path, DWORD code) {
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE || code == ERROR_FILE_NOT_FOUND ||
      code == ERROR_INVALID_NAME) {
    std::wstring name = path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
    if (name.size() >= 2 && name[1] == L':') {
      wchar_t root[] = {name[0], L':', L'\\', L'\0'};
      if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return kNoSuchDrive;
    }
  }
  return errnoOf(code);
}

// A file time counts 100 ns units since 1601; seconds since 1970 are this much later.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochOffset = 11644473600;

DateTime toDateTime(const SYSTEMTIME& t) {
  return DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// A UTC file time in the host's local time, by the daylight-saving rules of its own date.
DateTime localDateTime(const FILETIME& utc) {
  SYSTEMTIME universal{}, local{};
  if (!FileTimeToSystemTime(&utc, &universal)) return DateTime{};
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION rules{};
  bool ofThatYear = GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
                    GetTimeZoneInformationForYear(universal.wYear, &zone, &rules);
  if (!SystemTimeToTzSpecificLocalTime(ofThatYear ? &rules : nullptr, &universal, &local))
    local = universal;
  return toDateTime(local);
}

// Temporary files that must go when a console event ends the process. The handler runs on a
// thread of its own while the program goes on, so the list is guarded; after the handler has
// run, no temporary file is made any more.
std::mutex tempMutex;
std::vector<std::wstring>& liveTemps() {
  static std::vector<std::wstring> names;
  return names;
}
bool ending = false;

// With tempMutex held.
bool registerTemp(const std::wstring& path) {
  if (ending) return false;
  liveTemps().push_back(path);
  return true;
}

void releaseTemp(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(tempMutex);
  auto& names = liveTemps();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == path) {
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Held while the outputs of a run take their final names: the console handler waits for it.
std::mutex commitMutex;

// Ctrl-C, Ctrl-Break, the console window closed, the user logging off, the system shutting
// down. The process then ends as the system's own handler ends it, with STATUS_CONTROL_C_EXIT,
// but at once: that handler would run the exit code of the C runtime on this thread while the
// program goes on in the other, and some hosts' handlers end a process with status 0.
BOOL WINAPI removeTempsOnConsoleEvent(DWORD /*event*/) {
  // The outputs being given their names get all of them first (EndingSignalsHeld).
  std::lock_guard<std::mutex> commit(commitMutex);
  {
    std::lock_guard<std::mutex> lock(tempMutex);
    ending = true;
    for (const std::wstring& path : liveTemps()) DeleteFileW(path.c_str());
    liveTemps().clear();
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// The absolute form of a path: the names of temporaries and of the files they replace are
// kept so, for the console handler and the rename.
std::wstring absolute(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (size == 0 || size >= full.size()) return path;
  full.resize(size);
  return full;
}

// Marks an open file to be removed when its last handle closes, or takes the mark back. Set
// while a temporary file is open, so that the system removes it however the process ends,
// even killed outright; taken back before the file is closed to be read again or renamed.
bool removeOnClose(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Where the file's own name begins: after the last separator or a drive "X:".
size_t nameStart(const std::string& name) {
  size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  return name.size() >= 2 && name[1] == ':' ? 2 : 0;
}

// A new file, created exclusively under prefix + "." + six random characters + ".tmp" and
// marked to go with its last handle, registered for the console handler. The last part of
// prefix is cut to 100 bytes, so that a final name as long as Windows allows still has room
// for the rest. Returns the handle and sets name and path, or INVALID_HANDLE_VALUE with error
// set to the error number.
HANDLE createUnique(const std::string& prefix, DWORD access, DWORD share, std::string& name,
                    std::wstring& path, int& error) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kMaxStem = 100;
  size_t fileStart = nameStart(prefix);
  std::string stem = prefix.substr(0, fileStart + std::min(prefix.size() - fileStart, kMaxStem));
  std::random_device entropy;
  std::mt19937 generator(entropy() ^ static_cast<unsigned>(GetCurrentProcessId()) ^
                         static_cast<unsigned>(GetTickCount64()));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = stem + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[generator() % (sizeof kLetters - 1)];
    name += ".tmp";
    Win32Name target = win32Name(name);
    if (target.error != 0) {
      error = target.error;
      return INVALID_HANDLE_VALUE;
    }
    // Made, marked and registered with the list locked, so that no console event between the
    // steps leaves the file behind.
    std::lock_guard<std::mutex> lock(tempMutex);
    HANDLE handle = CreateFileW(target.path.c_str(), access | DELETE, share | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      error = openError(target.path, code);
      return INVALID_HANDLE_VALUE;
    }
    path = absolute(target.path);
    if (!removeOnClose(handle, true) || !registerTemp(path)) {
      CloseHandle(handle);
      DeleteFileW(path.c_str());
      throw FatalError(name + ": cannot be made a temporary file now");
    }
    return handle;
  }
  error = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// Removes a temporary file before it leaves the handler's list, so that a console event
// between the two steps finds nothing left to do.
void removeTemp(const std::wstring& path) {
  DeleteFileW(path.c_str());
  releaseTemp(path);
}

// Puts from in the place of to. Windows replaces no file that is open, even for a moment (by
// another run that looks at who it is, by a virus scanner): such a refusal is tried again for
// about a second before it counts.
bool moveOver(const std::wstring& from, const std::wstring& to) {
  DWORD pause = 1;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    DWORD code = GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 30)
      return false;
    Sleep(pause);
    pause = std::min<DWORD>(pause * 2, 50);
  }
}

// What the files of this host share: block transfers over a handle, with the name that
// messages show.
template <class Base>
class HandleFile : public Base {
 public:
  HandleFile(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~HandleFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  size_t read(void* buffer, size_t count) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
      DWORD n = 0;
      if (!ReadFile(handle_, p + done, chunk, &n, nullptr)) {
        DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) break;
        throwIoError(name_, errnoOf(code));
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  size_t write(const void* buffer, size_t count) override {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
      DWORD n = 0;
      if (!WriteFile(handle_, p + done, chunk, &n, nullptr)) {
        DWORD code = GetLastError();
        if (code != ERROR_DISK_FULL && code != ERROR_HANDLE_DISK_FULL)
          throwIoError(name_, errnoOf(code));
        break;
      }
      if (n == 0) break;
      done += n;
    }
    if (done < count) shortWrite_ = true;
    return done;
  }

  void seek(uint64_t position) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN))
      throwIoError(name_, errnoOf(GetLastError()));
  }

  void close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) throwIoError(name_, errnoOf(GetLastError()));
  }

  DateTime modificationTime() override {
    FILETIME written{};
    if (!GetFileTime(handle_, nullptr, nullptr, &written))
      throwIoError(name_, errnoOf(GetLastError()));
    return localDateTime(written);
  }

  std::optional<int64_t> modificationSeconds() override {
    FILETIME written{};
    if (!GetFileTime(handle_, nullptr, nullptr, &written))
      throwIoError(name_, errnoOf(GetLastError()));
    const uint64_t ticks = uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
    return static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochOffset;
  }

  const std::string& name() const override { return name_; }

 protected:
  HANDLE handle_;
  std::string name_;
  bool shortWrite_ = false;
};

// A file opened by name, or a temporary file that goes with its object. A temporary that is
// closed stays, to be read again by name, until its object goes.
class WindowsFile : public HandleFile<File> {
 public:
  // temporary: the file's own long name, for a temporary file; empty for any other.
  WindowsFile(HANDLE handle, std::string name, std::wstring temporary)
      : HandleFile(handle, std::move(name)), temporary_(std::move(temporary)) {}
  ~WindowsFile() override {
    if (temporary_.empty()) return;
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    removeTemp(temporary_);
  }
  void close() override {
    if (!temporary_.empty() && handle_ != INVALID_HANDLE_VALUE) removeOnClose(handle_, false);
    HandleFile::close();
  }

 private:
  std::wstring temporary_;
};

// An output: written into temporary_ (when it is not written directly) and put in the place
// of target_, the final name with its links resolved, by commit().
class WindowsOutputFile : public HandleFile<OutputFile> {
 public:
  WindowsOutputFile(HANDLE handle, std::string name, std::wstring temporary, std::wstring target)
      : HandleFile(handle, std::move(name)),
        temporary_(std::move(temporary)),
        target_(std::move(target)) {}
  ~WindowsOutputFile() override { removeTemporary(); }

  bool commit() override {
    if (temporary_.empty()) {
      close();
      return !shortWrite_;
    }
    if (shortWrite_) {
      removeTemporary();
      return false;
    }
    close();
    // The file replaced keeps the attributes it was given (hidden, system, archive).
    DWORD kept = GetFileAttributesW(target_.c_str());
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (kept != INVALID_FILE_ATTRIBUTES && (kept & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (kept & kKept) != 0)
      SetFileAttributesW(temporary_.c_str(), kept & kKept);
    if (!moveOver(temporary_, target_)) throwIoError(name_, errnoOf(GetLastError()));
    releaseTemp(temporary_);
    temporary_.clear();
    return true;
  }
  // Closed, the temporary stays until it is put in place or its object goes.
  void close() override {
    if (!temporary_.empty() && handle_ != INVALID_HANDLE_VALUE && !removeOnClose(handle_, false))
      throwIoError(name_, errnoOf(GetLastError()));
    HandleFile::close();
  }

 private:
  void removeTemporary() {
    if (temporary_.empty()) return;
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    removeTemp(temporary_);
    temporary_.clear();
  }

  std::wstring temporary_;
  std::wstring target_;
};

// Opened for no access at all, so that a file another handle holds exclusively, or a
// directory, still shows who it is; links are followed.
HANDLE openForIdentity(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What an existing final name leads to: the kind of file, its attributes, and the name
// Windows gives the file at the end of any links.
struct Existing {
  bool disk = false;  // a file on a disk, not a device or a pipe
  DWORD attributes = 0;
  std::wstring finalPath;
};

std::optional<Existing> existing(const std::wstring& path) {
  HANDLE handle = openForIdentity(path);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  Existing found;
  found.disk = GetFileType(handle) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info)) found.attributes = info.dwFileAttributes;
  std::wstring text(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= text.size()) {
    text.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                  FILE_NAME_NORMALIZED);
  }
  if (n != 0 && n < text.size()) found.finalPath = text.substr(0, n);
  CloseHandle(handle);
  return found;
}

// Whether two absolute names are one name, the "\\?\" prefix aside, as Windows compares
// names: without regard to case.
bool sameName(std::wstring a, std::wstring b) {
  for (std::wstring* name : {&a, &b}) {
    if (name->rfind(L"\\\\?\\UNC\\", 0) == 0)
      *name = L"\\" + name->substr(7);
    else if (name->rfind(L"\\\\?\\", 0) == 0)
      *name = name->substr(4);
  }
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

class WindowsFileSystem : public FileSystem {
 public:
  // Files are shared for reading and deleting as POSIX files are: the macro output can be
  // removed while the assembler still holds it, and others can look at an output being made.
  std::unique_ptr<File> openRead(const std::string& name) override {
    return open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  }
  std::unique_ptr<File> create(const std::string& name) override {
    return open(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS, 0);
  }
  std::unique_ptr<File> openAppend(const std::string& name) override {
    return open(name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  }
  std::unique_ptr<OutputFile> createOutput(const std::string& name) override {
    Win32Name path = win32Name(name);
    if (path.error != 0) return failed(path.error);
    std::wstring target = path.path;
    if (std::optional<Existing> found = existing(path.path)) {
      if ((found->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return failed(EISDIR);
      if (!found->disk) {
        HANDLE handle =
            CreateFileW(path.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return failed(openError(path.path, GetLastError()));
        return std::make_unique<WindowsOutputFile>(handle, name, std::wstring(), path.path);
      }
      // Windows does not replace a read-only file: the output cannot be made.
      if ((found->attributes & FILE_ATTRIBUTE_READONLY) != 0) return failed(EACCES);
      // A link: the temporary goes beside the file it leads to, which is replaced.
      if (!found->finalPath.empty() && !sameName(found->finalPath, absolute(path.path)))
        target = found->finalPath;
    }
    // The temporary is named after the final name as written, in the directory of the target.
    std::string prefix = target == path.path ? name : fromWide(target);
    std::string temporaryName;
    std::wstring temporary;
    int error = 0;
    HANDLE handle =
        createUnique(prefix, GENERIC_WRITE, FILE_SHARE_READ, temporaryName, temporary, error);
    if (handle == INVALID_HANDLE_VALUE) return failed(error);
    return std::make_unique<WindowsOutputFile>(handle, name, temporary, absolute(target));
  }
  bool remove(const std::string& name) override {
    Win32Name path = win32Name(name);
    return path.error == 0 && DeleteFileW(path.path.c_str()) != 0;
  }
  bool exists(const std::string& name) override {
    Win32Name path = win32Name(name);
    if (path.error != 0) return false;
    DWORD attributes = GetFileAttributesW(path.path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  std::vector<std::string> listDirectory(const std::string& directory) override {
    std::vector<std::string> names;
    std::string pattern = directory;
    if (!pattern.empty() && !isSeparator(static_cast<wchar_t>(pattern.back())) &&
        pattern.back() != ':')
      pattern += '\\';
    Win32Name path = win32Name(pattern + "*");
    if (path.error != 0) return names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileExW(path.path.c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(fromWide(entry.cFileName, wcslen(entry.cFileName)));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    std::optional<FileIdentity> x = identify(a), y = identify(b);
    return x && y && *x == *y;
  }
  // The same file is the same volume and the same file index, whatever the spellings.
  std::optional<FileIdentity> identify(const std::string& name) override {
    Win32Name path = win32Name(name);
    if (path.error != 0) return std::nullopt;
    HANDLE handle = openForIdentity(path.path);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = GetFileInformationByHandle(handle, &info) != 0;
    bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0,
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
  }
  // A new entry is named without regard to case, as Windows compares names.
  std::optional<OutputPlace> outputPlace(const std::string& name) override {
    std::optional<OutputPlace> place = FileSystem::outputPlace(name);
    if (place && !place->entry.empty()) {
      std::wstring wide = toWide(place->entry);
      CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
      place->entry = fromWide(wide);
    }
    return place;
  }
  std::unique_ptr<File> createTemporary(const std::string& prefix) override {
    std::string name;
    std::wstring path;
    int error = 0;
    HANDLE handle = createUnique(prefix, GENERIC_READ | GENERIC_WRITE, 0, name, path, error);
    if (handle != INVALID_HANDLE_VALUE) return std::make_unique<WindowsFile>(handle, name, path);
    if (error == EEXIST) throw FatalError(prefix + ": cannot find a free temporary file name");
    throwIoError(name, error);
  }
  int lastError() const override { return lastError_; }

 private:
  std::unique_ptr<File> open(const std::string& name, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags) {
    Win32Name path = win32Name(name);
    if (path.error != 0) {
      lastError_ = path.error;
      return nullptr;
    }
    DWORD attributes = GetFileAttributesW(path.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      lastError_ = EISDIR;
      return nullptr;
    }
    // Windows refuses to write a read-only file to everyone; said here as well, so that a
    // layer that lets a privileged user write it anyway (Wine run as root) cannot empty it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0) {
      lastError_ = EACCES;
      return nullptr;
    }
    HANDLE handle = CreateFileW(path.path.c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      lastError_ = openError(path.path, GetLastError());
      return nullptr;
    }
    return std::make_unique<WindowsFile>(handle, name, std::wstring());
  }
  std::unique_ptr<OutputFile> failed(int errorNumber) {
    lastError_ = errorNumber;
    return nullptr;
  }
  int lastError_ = 0;
};

class WindowsConsole : public StdioConsole {
 public:
  // Text goes out and comes in as its bytes: no line end is changed on the way.
  WindowsConsole() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
  bool readLine(std::string& text) override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode))
      return StdioConsole::readLine(text);
    std::fflush(stdout);
    text.clear();
    return readConsoleLine(input, text);
  }
  // Only where the colours would be seen: standard error is a console that shows escape
  // sequences already (as Windows Terminal does), and NO_COLOR is unset or empty. The
  // console's mode stays as the user has it.
  bool errorColorsAllowed() override {
    if (!colorsWanted()) return false;
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }

 private:
  // A line typed in a console window, in UTF-8. Ctrl-Z at its start ends the input, as it
  // does for every console program.
  static bool readConsoleLine(HANDLE input, std::string& text) {
    std::wstring line;
    wchar_t buffer[256];
    for (;;) {
      DWORD n = 0;
      if (!ReadConsoleW(input, buffer, 256, &n, nullptr) || n == 0) {
        if (line.empty()) return false;
        break;
      }
      line.append(buffer, n);
      if (line.back() == L'\n') break;
    }
    if (!line.empty() && line[0] == L'\x1a') return false;
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    text = fromWide(line);
    if (text.size() > 255) text.resize(255);
    return true;
  }
};

// Standard input and output through their handles, so that what is waiting can be told: a pipe
// is asked how many bytes it holds, a file always has its next bytes or its end.
class WindowsChannel : public ByteChannel {
 public:
  WindowsChannel()
      : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {}
  size_t read(void* buffer, size_t count) override {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
    if (!ReadFile(input_, buffer, chunk, &n, nullptr)) return 0;
    return n;
  }
  bool inputWaiting() override {
    switch (GetFileType(input_)) {
      case FILE_TYPE_PIPE: {
        DWORD available = 0;
        // A broken pipe is its end, which a read returns at once.
        return !PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available > 0;
      }
      case FILE_TYPE_CHAR: return WaitForSingleObject(input_, 0) == WAIT_OBJECT_0;
      default: return true;
    }
  }
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD n = 0;
      const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
      if (!WriteFile(output_, bytes.data(), chunk, &n, nullptr) || n == 0) return false;
      bytes.remove_prefix(n);
    }
    return true;
  }

 private:
  HANDLE input_;
  HANDLE output_;
};

// Seconds since 1970 in UTC, or nothing beyond what a file time holds.
std::optional<DateTime> universalDateTime(int64_t seconds) {
  constexpr int64_t kMaxSeconds = INT64_MAX / kTicksPerSecond - kEpochOffset;
  if (seconds < -kEpochOffset || seconds > kMaxSeconds) return std::nullopt;
  auto ticks = static_cast<uint64_t>((seconds + kEpochOffset) * kTicksPerSecond);
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME t{};
  if (!FileTimeToSystemTime(&ft, &t)) return std::nullopt;
  return toDateTime(t);
}

class WindowsClock : public Clock {
 public:
  DateTime now() override {
    if (auto epoch = parseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH")))
      if (std::optional<DateTime> t = universalDateTime(*epoch)) return *t;
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return toDateTime(local);
  }

  DateTime sourceTime(File& source) override {
    std::optional<int64_t> epoch = parseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    if (!epoch) return source.modificationTime();
    const std::optional<int64_t> modified = source.modificationSeconds();
    if (std::optional<DateTime> t = universalDateTime(modified ? std::min(*modified, *epoch) : *epoch))
      return *t;
    return source.modificationTime();
  }
};

}  // namespace

[[noreturn]] void throwIoError(const std::string& name, int errorNumber) {
  if (errorNumber == kReservedName)
    throw FatalError(name + ": the name is reserved by Windows for a device");
  if (errorNumber == kNoSuchDrive) throw FatalError(name + ": no such drive");
  if (errorNumber >= kWin32Error) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(errorNumber - kWin32Error), 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason =
        n == 0 ? "Windows error " + std::to_string(errorNumber - kWin32Error) : fromWide(text, n);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
      reason.pop_back();
    throw FatalError(name + ": " + reason);
  }
  throw FatalError(name + ": " + std::strerror(errorNumber));
}

NameSyntax nameSyntax() {
  return NameSyntax{'\\', true};
}

std::string_view hostKind() {
  return "Windows";
}

// From the wide command line, so that every name arrives whole in UTF-8 whatever the code
// page, and without the C runtime's expansion of wildcards.
std::vector<std::string> programArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) throw FatalError("cannot read the program arguments");
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(fromWide(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  return arguments;
}

Console& systemConsole() {
  static WindowsConsole console;
  return console;
}

FileSystem& systemFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

Clock& systemClock() {
  static WindowsClock clock;
  return clock;
}

ByteChannel& standardChannel() {
  static WindowsChannel channel;
  return channel;
}

void installSignalHandlers() {
  SetConsoleCtrlHandler(removeTempsOnConsoleEvent, TRUE);
}

struct EndingSignalsHeld::Previous {};

EndingSignalsHeld::EndingSignalsHeld() {
  commitMutex.lock();
}

EndingSignalsHeld::~EndingSignalsHeld() {
  commitMutex.unlock();
}

}  // namespace asm180::host
