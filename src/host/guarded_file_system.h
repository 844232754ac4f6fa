// The file system of one run, as its outputs see it: no output may replace the source or any
// other file the run has read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/host.h"

namespace asm180::host {

// Passes everything to the file system beneath, and notes every file opened for reading. An
// output (createOutput, create, openAppend) whose name leads to a file already read or to the
// place of an output started earlier, or a file opened for reading that an output started
// earlier would replace, is a fatal error, raised before the output's file is created:
// nothing of the user's is replaced, and no output of the run replaces another. Files are
// compared as files (links followed); only regular files and new entries count, so two
// outputs and inputs may well share a device.
class GuardedFileSystem : public FileSystem {
 public:
  explicit GuardedFileSystem(FileSystem& inner) : inner_(inner) {}

  // The source of the run: the files read are counted from it on.
  void noteSource(const std::string& name);

  std::unique_ptr<File> openRead(const std::string& name) override;
  std::unique_ptr<File> create(const std::string& name) override;
  std::unique_ptr<File> openAppend(const std::string& name) override;
  std::unique_ptr<OutputFile> createOutput(const std::string& name) override;
  bool remove(const std::string& name) override { return inner_.remove(name); }
  bool exists(const std::string& name) override { return inner_.exists(name); }
  std::vector<std::string> listDirectory(const std::string& directory) override {
    return inner_.listDirectory(directory);
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    return inner_.sameFile(a, b);
  }
  std::optional<FileIdentity> identify(const std::string& name) override {
    return inner_.identify(name);
  }
  std::optional<OutputPlace> outputPlace(const std::string& name) override {
    return inner_.outputPlace(name);
  }
  std::unique_ptr<File> createTemporary(const std::string& prefix) override {
    return inner_.createTemporary(prefix);
  }
  int lastError() const override { return inner_.lastError(); }

 private:
  // Files by identity, with the name each was first met under.
  using Files = std::map<std::pair<uint64_t, uint64_t>, std::string>;
  static std::pair<uint64_t, uint64_t> key(const FileIdentity& id) { return {id.device, id.file}; }
  // Stops the run when an output of this name would replace a file already read, and
  // remembers it, so that a later read of the same file is caught.
  void noteOutput(const std::string& name);

  FileSystem& inner_;
  std::optional<FileIdentity> source_;
  Files read_;     // every regular file read since the source
  Files outputs_;  // the outputs started whose final name was an existing regular file
  // Every output started, by its place: the file it replaces, or its entry in a directory.
  std::map<std::tuple<uint64_t, uint64_t, std::string>, std::string> places_;
};

}  // namespace asm180::host
