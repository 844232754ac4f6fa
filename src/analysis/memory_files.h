// The file systems of a run in memory: the texts an editor holds over the files on disk, and
// the files a run makes for itself, which never leave memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace asm180::analysis {

// Texts by name over another file system, or over none: a name that has a text here is read
// from it, whatever the file system beneath holds there, and every other name is read from
// the file system beneath. Names are compared in their lexically normal form ("./a/../b.inc"
// is "b.inc"); a directory that holds a text exists. Nothing is ever written through it.
class OverlayFileSystem : public host::FileSystem {
 public:
  explicit OverlayFileSystem(host::FileSystem* beneath = nullptr) : beneath_(beneath) {}

  void setText(const std::string& name, std::string text);
  // The same text, shared with its owner rather than copied.
  void setText(const std::string& name, std::shared_ptr<const std::string> text);
  void removeText(const std::string& name);

  std::unique_ptr<host::File> openRead(const std::string& name) override;
  std::unique_ptr<host::File> create(const std::string&) override { return refuse(); }
  std::unique_ptr<host::File> openAppend(const std::string&) override { return refuse(); }
  std::unique_ptr<host::OutputFile> createOutput(const std::string&) override;
  bool remove(const std::string&) override { return false; }
  bool exists(const std::string& name) override;
  std::vector<std::string> listDirectory(const std::string& directory) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  std::optional<host::FileIdentity> identify(const std::string& name) override;
  std::unique_ptr<host::File> createTemporary(const std::string& prefix) override;
  int lastError() const override { return lastError_; }

 private:
  struct Text {
    std::shared_ptr<const std::string> bytes;
    uint64_t identity;
  };
  std::unique_ptr<host::File> refuse();
  const Text* find(const std::string& name) const;
  bool holdsDirectory(const std::string& name) const;

  host::FileSystem* beneath_;
  std::map<std::string, Text> texts_;  // by lexically normal name
  uint64_t nextIdentity_ = 1;
  int lastError_ = 0;
};

// The file system a run in memory works on. The files the run makes for itself (the macro
// output that the assembler reads, the pass file and the expression file once they outgrow
// their blocks) stay in memory, the outputs it writes (the listing, the object file and the
// others) are taken and dropped, and everything it reads comes from the file system beneath,
// to which nothing is ever written. Only regular files are read: a device or a pipe, which
// might never end or wait for input, is a file that cannot be opened.
class RunFileSystem : public host::FileSystem {
 public:
  explicit RunFileSystem(host::FileSystem& files) : files_(files) {}

  std::unique_ptr<host::File> openRead(const std::string& name) override;
  std::unique_ptr<host::File> create(const std::string& name) override;
  std::unique_ptr<host::File> openAppend(const std::string& name) override;
  std::unique_ptr<host::OutputFile> createOutput(const std::string& name) override;
  bool remove(const std::string& name) override;
  bool exists(const std::string& name) override;
  std::vector<std::string> listDirectory(const std::string& directory) override {
    return files_.listDirectory(directory);
  }
  bool sameFile(const std::string& a, const std::string& b) override;
  std::optional<host::FileIdentity> identify(const std::string& name) override;
  std::unique_ptr<host::File> createTemporary(const std::string& prefix) override;
  int lastError() const override { return lastError_; }

 private:
  struct Own {
    std::shared_ptr<std::string> bytes;
    uint64_t identity;
  };
  std::unique_ptr<host::File> makeOwn(const std::string& name, bool removedWithFile);

  host::FileSystem& files_;
  std::map<std::string, Own> own_;
  uint64_t nextIdentity_ = 1;
  int lastError_ = 0;
};

}  // namespace asm180::analysis
