#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace asm180::test {

ChangeDir::ChangeDir(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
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

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
  std::optional<int64_t> modificationSeconds() override { return inner_->modificationSeconds(); }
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
