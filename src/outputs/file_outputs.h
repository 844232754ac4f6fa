// The files a run of the command line writes, each an output that pass 2 drives, and the one
// place where a run is given them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "asm/output_sink.h"
#include "host/host.h"
#include "linemap/line_map.h"
#include "settings/settings.h"

namespace asm180 {

// The outputs of a run, owned, in the order pass 2 drives them.
class OutputList {
 public:
  void add(std::unique_ptr<OutputSink> output) {
    list_.push_back(output.get());
    owned_.push_back(std::move(output));
  }
  const std::vector<OutputSink*>& list() const { return list_; }

 private:
  std::vector<std::unique_ptr<OutputSink>> owned_;
  std::vector<OutputSink*> list_;
};

// Every output file of an assembly, as the settings ask for them, in the order their names are
// checked: the symbol file, the listing, the debugging file, the cross-reference, the object
// files, their images and the dependency file. Each checks the switches of the run when pass 2
// starts it (no listing with -L, say). Made before the macro phase, since the dependency file
// is started then, before any file is read, so that no file the run reads can be it.
OutputList fileOutputs(host::FileSystem& fs, const Settings& settings, const linemap::LineMap& map,
                       const std::string& sourceName);

// The dependency file (--depfile): the make rule of the object file(s), the source and every
// file the run opened, written once the object files are complete. A run that writes no object
// file leaves the old dependency file as it was.
class DependencyFile : public OutputSink {
 public:
  DependencyFile(host::FileSystem& fs, const Settings& settings, const linemap::LineMap& map,
                 std::string sourceName);
  OutputTakes start(OutputContext& context) override;
  void complete() override;
  void commit() override;

 private:
  const Settings& settings_;
  const linemap::LineMap& map_;
  std::string sourceName_;
  OutputContext* context_ = nullptr;
  std::unique_ptr<host::OutputFile> file_;
};

}  // namespace asm180
