#include "depfile/dependency_file.h"
#include "outputs/file_outputs.h"

namespace asm180 {

DependencyFile::DependencyFile(host::FileSystem& fs, const Settings& settings,
                               const linemap::LineMap& map, std::string sourceName)
    : settings_(settings), map_(map), sourceName_(std::move(sourceName)) {
  file_ = fs.startOutput(settings.depFile);
}

OutputTakes DependencyFile::start(OutputContext& context) {
  context_ = &context;
  return {};
}

void DependencyFile::complete() {
  const std::vector<std::string>& targets =
      settings_.depTargets.empty() ? context_->objectFiles : settings_.depTargets;
  std::vector<std::string> included;
  for (const std::string& name : map_.openedFiles())
    if (name != sourceName_) included.push_back(name);
  std::vector<const std::string*> names{&sourceName_};
  for (const std::string& name : targets) names.push_back(&name);
  for (const std::string& name : included) names.push_back(&name);
  for (const std::string* name : names) {
    if (!depfile::makeCanSpell(*name)) {
      context_->errors.push_back(settings_.depFile +
                                 " is not written: make cannot read the name '" + *name +
                                 "', which holds a line end");
      file_.reset();  // the old file stays as it was
      return;
    }
  }
  const std::string text =
      depfile::dependencyRule(targets, sourceName_, included, settings_.depPhony);
  if (file_->write(text.data(), text.size()) < text.size())
    host::throwIoError(file_->name(), file_->lastWriteError());
  file_->close();
}

void DependencyFile::commit() {
  if (file_) file_->commit();
}

}  // namespace asm180
