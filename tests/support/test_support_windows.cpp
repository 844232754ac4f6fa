// The helpers of test_support.h that need Windows: directories and file times. The tests
// that run the executable are run against it from the native harness, not from here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "test_support.h"

// Gives the tests POSIX-style environment calls and Win32 versions of the directory and file-time
// helpers. A TempDir makes its directory on construction and removes the whole tree on
// destruction, so files kept open past its life can stay behind. Paths come in as narrow strings
// and pass through one UTF-8 conversion before the wide Win32 calls. Setup failures throw, while
// removal ignores errors.
int setenv(const char* name, const char* value, int overwrite) {
  if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

// An empty value makes _putenv_s remove the variable, so setenv with "" removes it too.
int unsetenv(const char* name) {
  return _putenv_s(name, "");
}

namespace asm180::test {

namespace {

// The first call only measures, the second fills: the two bytes C3 A9 give n = 1. The length is
// passed explicitly, so no terminator is counted, and empty text gives an empty result.
std::wstring wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

TempDir::TempDir() {
  std::random_device entropy;
  std::mt19937 generator(entropy() ^ static_cast<unsigned>(GetCurrentProcessId()));
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("asm180-test-" + std::to_string(generator()));
    // False means the name is already taken, so another number is tried; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

namespace {

// Removes a directory and everything in it, read-only files too, however long the names.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      // Following these entries would recurse without end.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      // DeleteFileW refuses read-only files.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        removeTree(child);
      else
        DeleteFileW(child.c_str());
    } while (FindNextFileW(find, &entry));
    // An open search handle would keep the directory from being removed.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDir::~TempDir() {
  std::wstring path = wide(path_);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  removeTree(L"\\\\?\\" + path);
}

bool fileExists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void setModificationTime(const std::string& path, int year, int month, int day, int hour,
                         int minute, int second) {
  SYSTEMTIME utc{};
  utc.wYear = static_cast<WORD>(year);
  utc.wMonth = static_cast<WORD>(month);
  utc.wDay = static_cast<WORD>(day);
  utc.wHour = static_cast<WORD>(hour);
  utc.wMinute = static_cast<WORD>(minute);
  utc.wSecond = static_cast<WORD>(second);
  FILETIME time{};
  // Backup semantics let this open directories as well as files.
  HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // An impossible date, such as month 13, fails in the conversion before the file is touched.
  bool done = file != INVALID_HANDLE_VALUE && SystemTimeToFileTime(&utc, &time) &&
              SetFileTime(file, nullptr, &time, &time);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!done) throw std::runtime_error("cannot set time of " + path);
}

}  // namespace asm180::test
