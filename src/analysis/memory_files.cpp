#include "analysis/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace asm180::analysis {

namespace {

// Files in memory are of no particular time: the listing that would show it is not kept.
constexpr host::DateTime kNoTime{};
// The device of the files in memory, which no file system of the host uses.
constexpr uint64_t kMemoryDevice = UINT64_MAX;

std::string normalName(const std::string& name) {
  // One spelling for every name of a file, whatever the separators it was written with.
  std::string normal = host::lexicallyNormal(name);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  return normal;
}

// A text read from its start.
class TextReader : public host::File {
 public:
  TextReader(std::string name, std::shared_ptr<const std::string> bytes)
      : name_(std::move(name)), bytes_(std::move(bytes)) {}
  size_t read(void* buffer, size_t count) override {
    if (position_ >= bytes_->size()) return 0;
    const size_t n = std::min(count, bytes_->size() - position_);
    std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += n;
    return n;
  }
  size_t write(const void*, size_t) override { return 0; }
  void seek(uint64_t position) override { position_ = static_cast<size_t>(position); }
  void close() override {}
  host::DateTime modificationTime() override { return kNoTime; }
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
  std::shared_ptr<const std::string> bytes_;
  size_t position_ = 0;
};

// A file of the run's own, read and written in place; a temporary one goes with its object.
class OwnFile : public host::File {
 public:
  OwnFile(std::string name, std::shared_ptr<std::string> bytes, size_t position,
          RunFileSystem* removedWith)
      : name_(std::move(name)),
        bytes_(std::move(bytes)),
        position_(position),
        removedWith_(removedWith) {}
  ~OwnFile() override {
    if (removedWith_ != nullptr) removedWith_->remove(name_);
  }
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;
  size_t read(void* buffer, size_t count) override {
    if (position_ >= bytes_->size()) return 0;
    const size_t n = std::min(count, bytes_->size() - position_);
    std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += n;
    return n;
  }
  size_t write(const void* buffer, size_t count) override {
    if (bytes_->size() < position_ + count) bytes_->resize(position_ + count);
    std::memcpy(bytes_->data() + position_, buffer, count);
    position_ += count;
    return count;
  }
  void seek(uint64_t position) override { position_ = static_cast<size_t>(position); }
  void close() override {}
  host::DateTime modificationTime() override { return kNoTime; }
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
  std::shared_ptr<std::string> bytes_;
  size_t position_;
  RunFileSystem* removedWith_;
};

// An output that takes every byte and keeps none.
class DroppedOutput : public host::OutputFile {
 public:
  explicit DroppedOutput(std::string name) : name_(std::move(name)) {}
  size_t read(void*, size_t) override { return 0; }
  size_t write(const void*, size_t count) override { return count; }
  void seek(uint64_t) override {}
  void close() override {}
  host::DateTime modificationTime() override { return kNoTime; }
  const std::string& name() const override { return name_; }
  bool commit() override { return true; }

 private:
  std::string name_;
};

}  // namespace

void OverlayFileSystem::setText(const std::string& name, std::string text) {
  setText(name, std::make_shared<const std::string>(std::move(text)));
}

void OverlayFileSystem::setText(const std::string& name, std::shared_ptr<const std::string> text) {
  Text& entry = texts_[normalName(name)];
  entry.bytes = std::move(text);
  if (entry.identity == 0) entry.identity = nextIdentity_++;
}

void OverlayFileSystem::removeText(const std::string& name) {
  texts_.erase(normalName(name));
}

const OverlayFileSystem::Text* OverlayFileSystem::find(const std::string& name) const {
  auto it = texts_.find(normalName(name));
  return it != texts_.end() ? &it->second : nullptr;
}

bool OverlayFileSystem::holdsDirectory(const std::string& name) const {
  std::string directory = normalName(name);
  if (directory == ".") directory.clear();
  if (!directory.empty() && directory.back() != '/') directory += '/';
  auto it = texts_.lower_bound(directory);
  return it != texts_.end() && it->first.compare(0, directory.size(), directory) == 0;
}

std::unique_ptr<host::File> OverlayFileSystem::refuse() {
  lastError_ = EROFS;
  return nullptr;
}

std::unique_ptr<host::File> OverlayFileSystem::openRead(const std::string& name) {
  if (const Text* text = find(name)) return std::make_unique<TextReader>(name, text->bytes);
  if (beneath_ == nullptr) {
    lastError_ = ENOENT;
    return nullptr;
  }
  std::unique_ptr<host::File> file = beneath_->openRead(name);
  if (!file) lastError_ = beneath_->lastError();
  return file;
}

std::unique_ptr<host::OutputFile> OverlayFileSystem::createOutput(const std::string&) {
  lastError_ = EROFS;
  return nullptr;
}

bool OverlayFileSystem::exists(const std::string& name) {
  return find(name) != nullptr || (beneath_ != nullptr && beneath_->exists(name));
}

std::vector<std::string> OverlayFileSystem::listDirectory(const std::string& directory) {
  std::vector<std::string> names;
  if (beneath_ != nullptr) names = beneath_->listDirectory(directory);
  std::string prefix = normalName(directory);
  if (prefix == ".") prefix.clear();
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (auto it = texts_.lower_bound(prefix);
       it != texts_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    // A text further down names the directory it is in, as identify() knows it.
    std::string entry = it->first.substr(prefix.size());
    entry = entry.substr(0, entry.find('/'));
    if (!entry.empty() && std::find(names.begin(), names.end(), entry) == names.end())
      names.push_back(entry);
  }
  return names;
}

bool OverlayFileSystem::sameFile(const std::string& a, const std::string& b) {
  std::optional<host::FileIdentity> x = identify(a), y = identify(b);
  return x && y && *x == *y;
}

std::optional<host::FileIdentity> OverlayFileSystem::identify(const std::string& name) {
  if (const Text* text = find(name)) return host::FileIdentity{kMemoryDevice, text->identity, true};
  if (beneath_ != nullptr)
    if (std::optional<host::FileIdentity> id = beneath_->identify(name)) return id;
  if (!holdsDirectory(name)) return std::nullopt;
  // A directory known only by the texts in it: an identity of its own that no text has.
  return host::FileIdentity{kMemoryDevice - 1, std::hash<std::string>{}(normalName(name)), false,
                            true};
}

std::unique_ptr<host::File> OverlayFileSystem::createTemporary(const std::string& prefix) {
  throw host::FatalError(prefix + ": no file is written here");
}

std::unique_ptr<host::File> RunFileSystem::makeOwn(const std::string& name, bool removedWithFile) {
  Own& entry = own_[name];
  entry.bytes = std::make_shared<std::string>();
  entry.identity = nextIdentity_++;
  return std::make_unique<OwnFile>(name, entry.bytes, 0, removedWithFile ? this : nullptr);
}

std::unique_ptr<host::File> RunFileSystem::openRead(const std::string& name) {
  if (auto it = own_.find(name); it != own_.end())
    return std::make_unique<OwnFile>(name, it->second.bytes, 0, nullptr);
  std::optional<host::FileIdentity> id = files_.identify(name);
  if (id && !id->regular) {
    lastError_ = id->directory ? EISDIR : EINVAL;
    return nullptr;
  }
  std::unique_ptr<host::File> file = files_.openRead(name);
  if (!file) lastError_ = files_.lastError();
  return file;
}

std::unique_ptr<host::File> RunFileSystem::create(const std::string& name) {
  return makeOwn(name, false);
}

std::unique_ptr<host::File> RunFileSystem::openAppend(const std::string& name) {
  auto it = own_.find(name);
  if (it == own_.end()) return makeOwn(name, false);
  return std::make_unique<OwnFile>(name, it->second.bytes, it->second.bytes->size(), nullptr);
}

std::unique_ptr<host::OutputFile> RunFileSystem::createOutput(const std::string& name) {
  return std::make_unique<DroppedOutput>(name);
}

bool RunFileSystem::remove(const std::string& name) {
  return own_.erase(name) > 0;
}

bool RunFileSystem::exists(const std::string& name) {
  return own_.count(name) > 0 || files_.exists(name);
}

bool RunFileSystem::sameFile(const std::string& a, const std::string& b) {
  if (own_.count(a) == 0 && own_.count(b) == 0) return files_.sameFile(a, b);
  std::optional<host::FileIdentity> x = identify(a), y = identify(b);
  return x && y && *x == *y;
}

std::optional<host::FileIdentity> RunFileSystem::identify(const std::string& name) {
  if (auto it = own_.find(name); it != own_.end())
    return host::FileIdentity{kMemoryDevice - 2, it->second.identity, true};
  return files_.identify(name);
}

std::unique_ptr<host::File> RunFileSystem::createTemporary(const std::string& prefix) {
  return makeOwn(prefix + "." + std::to_string(nextIdentity_) + ".tmp", true);
}

}  // namespace asm180::analysis
