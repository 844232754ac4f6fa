#include "host/guarded_file_system.h"

namespace asm180::host {

void GuardedFileSystem::noteSource(const std::string& name) {
  read_.clear();
  source_ = inner_.identify(name);
  if (source_ && source_->regular) read_.emplace(key(*source_), name);
}

void GuardedFileSystem::noteOutput(const std::string& name) {
  std::optional<FileIdentity> id = inner_.identify(name);
  if (id && id->regular) {
    if (source_ && *id == *source_)
      throw FatalError("output file " + name + " would overwrite the source");
    auto it = read_.find(key(*id));
    if (it != read_.end())
      throw FatalError("output file " + name + " would overwrite the included file " +
                       it->second);
  }
  // Two outputs of one place would leave only the one committed last.
  std::optional<OutputPlace> place = inner_.outputPlace(name);
  if (place && (place->file.regular || !place->entry.empty())) {
    auto [earlier, fresh] =
        places_.try_emplace({place->file.device, place->file.file, place->entry}, name);
    if (!fresh)
      throw FatalError("output file " + name + " is also " +
                       (earlier->second == name ? "another output of the run"
                                                : "the output file " + earlier->second));
  }
  if (id && id->regular) outputs_.emplace(key(*id), name);
}

std::unique_ptr<File> GuardedFileSystem::openRead(const std::string& name) {
  std::unique_ptr<File> file = inner_.openRead(name);
  if (file == nullptr) return file;
  std::optional<FileIdentity> id = inner_.identify(name);
  if (!id || !id->regular) return file;
  auto output = outputs_.find(key(*id));
  if (output != outputs_.end())
    throw FatalError("output file " + output->second + " would overwrite the included file " +
                     name);
  read_.emplace(key(*id), name);
  return file;
}

std::unique_ptr<File> GuardedFileSystem::create(const std::string& name) {
  noteOutput(name);
  return inner_.create(name);
}

std::unique_ptr<File> GuardedFileSystem::openAppend(const std::string& name) {
  noteOutput(name);
  return inner_.openAppend(name);
}

std::unique_ptr<OutputFile> GuardedFileSystem::createOutput(const std::string& name) {
  noteOutput(name);
  return inner_.createOutput(name);
}

}  // namespace asm180::host
