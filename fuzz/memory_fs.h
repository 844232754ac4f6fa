// A file system in memory for the fuzz targets: every run starts empty, no run touches the
// disk or depends on the current directory, and no file grows without bound.
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace asm180::fuzz {

class MemoryFileSystem : public host::FileSystem {
 public:
  // A file takes at most this many bytes; a write beyond it is short, as on a full disk.
  static constexpr size_t kFileLimit = 8u << 20;

  void clear() {
    files_.clear();
    temporaries_ = 0;
  }
  void put(const std::string& name, const uint8_t* data, size_t size) {
    files_[name] = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
  }

  std::unique_ptr<host::File> openRead(const std::string& name) override {
    auto it = files_.find(name);
    if (it == files_.end()) return fail();
    return std::make_unique<MemoryFile>(name, it->second, 0, nullptr);
  }
  std::unique_ptr<host::File> create(const std::string& name) override {
    // There are no directories: a name with a directory part cannot be created.
    if (name.empty() || name.find('/') != std::string::npos) return fail();
    auto data = std::make_shared<std::string>();
    files_[name] = data;
    return std::make_unique<MemoryFile>(name, data, 0, nullptr);
  }
  std::unique_ptr<host::File> openAppend(const std::string& name) override {
    auto it = files_.find(name);
    if (it == files_.end()) return create(name);
    return std::make_unique<MemoryFile>(name, it->second, it->second->size(), nullptr);
  }
  std::unique_ptr<host::OutputFile> createOutput(const std::string& name) override {
    if (name.empty() || name.find('/') != std::string::npos) return nullptr;
    return std::make_unique<MemoryOutput>(name, *this);
  }
  bool remove(const std::string& name) override { return files_.erase(name) > 0; }
  bool exists(const std::string& name) override { return files_.count(name) > 0; }
  std::vector<std::string> listDirectory(const std::string& directory) override {
    std::vector<std::string> names;
    if (!directory.empty() && directory != ".") return names;
    for (const auto& entry : files_) names.push_back(entry.first);
    return names;
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    auto x = files_.find(a), y = files_.find(b);
    return x != files_.end() && y != files_.end() && x->second == y->second;
  }
  std::optional<host::FileIdentity> identify(const std::string& name) override {
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return host::FileIdentity{0, reinterpret_cast<uintptr_t>(it->second.get()), true};
  }
  std::unique_ptr<host::File> createTemporary(const std::string& prefix) override {
    std::string name = prefix + "." + std::to_string(++temporaries_) + ".tmp";
    auto data = std::make_shared<std::string>();
    files_[name] = data;
    return std::make_unique<MemoryFile>(name, data, 0, this);
  }
  int lastError() const override { return ENOENT; }

 private:
  class MemoryFile : public host::File {
   public:
    MemoryFile(std::string name, std::shared_ptr<std::string> data, size_t position,
               MemoryFileSystem* removeWith)
        : name_(std::move(name)),
          data_(std::move(data)),
          position_(position),
          removeWith_(removeWith) {}
    ~MemoryFile() override {
      if (removeWith_ != nullptr) removeWith_->remove(name_);
    }
    size_t read(void* buffer, size_t count) override {
      if (position_ >= data_->size()) return 0;
      size_t n = std::min(count, data_->size() - position_);
      std::memcpy(buffer, data_->data() + position_, n);
      position_ += n;
      return n;
    }
    size_t write(const void* buffer, size_t count) override {
      if (position_ > kFileLimit) return 0;
      size_t n = std::min(count, kFileLimit - position_);
      if (data_->size() < position_ + n) data_->resize(position_ + n);
      std::memcpy(data_->data() + position_, buffer, n);
      position_ += n;
      return n;
    }
    void seek(uint64_t position) override { position_ = static_cast<size_t>(position); }
    void close() override {}
    host::DateTime modificationTime() override { return {2000, 1, 1, 0, 0, 0}; }
    const std::string& name() const override { return name_; }

   private:
    std::string name_;
    std::shared_ptr<std::string> data_;
    size_t position_;
    MemoryFileSystem* removeWith_;  // set for a temporary file
  };

  // Written into a buffer of its own, which takes the final name on commit.
  class MemoryOutput : public host::OutputFile {
   public:
    MemoryOutput(std::string name, MemoryFileSystem& fs)
        : data_(std::make_shared<std::string>()), file_(name, data_, 0, nullptr), fs_(fs) {}
    size_t read(void* buffer, size_t count) override { return file_.read(buffer, count); }
    size_t write(const void* buffer, size_t count) override {
      size_t n = file_.write(buffer, count);
      if (n < count) shortWrite_ = true;
      return n;
    }
    void seek(uint64_t position) override { file_.seek(position); }
    void close() override {}
    host::DateTime modificationTime() override { return file_.modificationTime(); }
    const std::string& name() const override { return file_.name(); }
    bool commit() override {
      if (shortWrite_) return false;
      fs_.files_[file_.name()] = data_;
      return true;
    }

   private:
    std::shared_ptr<std::string> data_;
    MemoryFile file_;
    MemoryFileSystem& fs_;
    bool shortWrite_ = false;
  };

  std::unique_ptr<host::File> fail() { return nullptr; }

  std::map<std::string, std::shared_ptr<std::string>> files_;
  unsigned temporaries_ = 0;
};

}  // namespace asm180::fuzz
