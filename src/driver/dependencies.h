// The dependency file of a run (--depfile): the make rule of its object file(s).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "host/host.h"
#include "linemap/line_map.h"
#include "settings/settings.h"

namespace asm180::driver {

// Started with the run, before any file is read, so that no file the run reads can be it (the
// file system of the run stops at such a file); written once the object files are complete,
// from the files the run opened, and committed with them. A run that writes no object file
// leaves the old dependency file as it was.
class DependencyFileWriter : public ObjectFollower {
 public:
  DependencyFileWriter(host::FileSystem& fs, const Settings& settings, const linemap::LineMap& map,
                       std::string sourceName);
  void complete(const std::vector<std::string>& objectFiles) override;
  void commit() override;
  // Why the file was not written, or "": an error of the option, shown after the summary.
  const std::string& error() const { return error_; }

 private:
  const Settings& settings_;
  const linemap::LineMap& map_;
  std::string sourceName_;
  std::unique_ptr<host::OutputFile> file_;
  std::string error_;
};

}  // namespace asm180::driver
