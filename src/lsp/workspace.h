// The workspace of the language server: the folders the editor opened, their settings, the
// documents it holds and the runs of the assembler that answer for them. Every answer comes
// from a run of analyze() on the editor's texts over the disk; a run is made again only when a
// file it named changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/memory_files.h"
#include "host/host.h"
#include "lsp/text.h"

namespace asm180::lsp {

// What the editor's settings (section "asm180") give a project.
struct ProjectSettings {
  // The switches and options of the command line that apply: --include-dir, --define, -M1...
  std::vector<std::string> arguments;
  // Relative to the folder, or absolute; none: every .asm file of the folder that no other of
  // them includes.
  std::vector<std::string> mainFiles;
  bool operator==(const ProjectSettings&) const = default;
};

struct Document {
  std::string uri;  // as the editor named it
  std::shared_ptr<const Text> text;
  int64_t version = 0;
};

struct Index;  // of a run's names by place, made when a question first needs it (answers.h)
struct ViewData;  // what the views of the macro phase need of a run, made the same way

// Why a file is assembled.
enum class Role : uint8_t {
  Main,      // a main file: given, or found as one that no other includes
  Included,  // an .asm file of the folder that another includes: run only to know what it reads
  Alone,     // an open document that no main file reads, assembled on its own
};

// One run of the assembler on a main file, and what it found.
struct Run {
  std::string main;  // absolute
  // The directory the run's names are relative to, as if asm180 ran there: the folder's, or the
  // main file's own for a file of no folder.
  std::string root;
  std::vector<std::string> arguments;  // of the command line, as the run took them
  Role role = Role::Main;
  bool stale = true;
  bool everRun = false;
  analysis::Analysis analysis;            // empty for an Included run once it is known to be one
  std::vector<std::string> paths;         // the absolute name of each of analysis.files
  std::unordered_set<std::string> read;   // the files it read
  std::unordered_set<std::string> named;  // every file it named, read or not
  // The files its diagnostics are in, each with their numbers in analysis.diagnostics (those
  // of no file, and a fatal error, under the main file).
  std::map<std::string, std::vector<uint32_t>> diagnosed;
  uint64_t generation = 0;  // counts the runs made
  mutable std::shared_ptr<const Index> index;
  mutable std::shared_ptr<ViewData> views;

  bool publishes() const { return role != Role::Included; }
  // The number of a file in analysis.files, or kNoFile.
  uint32_t fileNumber(const std::string& path) const;
  const std::string& pathOf(uint32_t file) const;
};

struct Project {
  std::string root;  // absolute; "" for the files of no folder
  bool hasOwnSettings = false;
  ProjectSettings settings;
  bool scanned = false;
  std::map<std::string, std::unique_ptr<Run>> runs;  // by main file
  bool findsMains() const { return settings.mainFiles.empty() && !root.empty(); }
};

class Workspace {
 public:
  explicit Workspace(host::FileSystem& disk);

  void setFolders(const std::vector<std::string>& roots);
  const std::vector<std::unique_ptr<Project>>& projects() const { return projects_; }
  // The settings of one folder (its root), or of every folder without settings of its own ("").
  void setSettings(const std::string& root, const ProjectSettings& settings);

  void open(const std::string& path, std::string uri, std::string text, int64_t version);
  void change(const std::string& path, std::string text, int64_t version);
  void close(const std::string& path);
  const Document* document(const std::string& path) const;
  const std::map<std::string, Document>& documents() const { return documents_; }
  // A file on disk was created, changed or deleted.
  void fileChanged(const std::string& path, bool createdOrDeleted);

  // Whether a run is to be made or a folder scanned.
  bool hasWork();
  // Makes the most urgent of them: the runs whose diagnostics are shown first. True when it
  // made a run.
  bool work();
  // The files whose diagnostics may have changed since the last call.
  std::set<std::string> takeChangedFiles();

  // The run that answers for a file, made now when it is stale; null when no run reads it.
  const Run* runFor(const std::string& path);
  // The runs whose diagnostics are shown, each fresh (made now when stale).
  std::vector<const Run*> freshRuns();
  // The runs whose diagnostics are shown, as they are.
  std::vector<const Run*> publishingRuns() const;

  // The text of a file: the editor's, else the disk's as it is now; null when it cannot be
  // read (not a regular file, or too large).
  std::shared_ptr<const Text> text(const std::string& path);
  // The URI of a file: the editor's for an open document.
  std::string uriOf(const std::string& path) const;
  // The names the include search sees in a directory.
  std::vector<std::string> listDirectory(const std::string& directory);
  // The .asm and .inc files of the folder that holds a file: those it may include.
  std::vector<std::string> folderSources(const std::string& path);
  // A file assembled on its own with the arguments of its folder, as a main file would be: what
  // it defines while no run reads it. Made again only when its text changed; null when it
  // cannot be read.
  const Run* aloneRun(const std::string& path);
  bool isDirectory(const std::string& path);

 private:
  Project& projectOf(const std::string& path);
  // The bytes of a regular file on disk; nothing when it cannot be read or is too large.
  std::optional<std::string> diskBytes(const std::string& path);
  void scan(Project& project);
  // The regular files below a folder whose names `wanted` takes, links back up not followed.
  std::vector<std::string> filesUnder(const std::string& root, bool (*wanted)(std::string_view));
  void execute(Project& project, Run& run);
  void assignRoles(Project& project);
  void updateAlone();
  bool settled(const Project& project) const;
  void markStale(const std::string& path, bool everything);
  // The files of a run's diagnostics are to be published again.
  void touch(const Run& run);
  void dropRun(Project& project, const std::string& main);
  std::pair<Project*, Run*> pickStale(bool includedToo);
  Project& ownerOf(const Run& run);

  host::FileSystem& disk_;
  analysis::OverlayFileSystem overlay_;
  ProjectSettings defaults_;
  std::vector<std::unique_ptr<Project>> projects_;  // the folders, then the loose directory
  std::map<std::string, Document> documents_;
  std::set<std::string> changed_;
  std::unordered_map<std::string, std::shared_ptr<const Text>> diskTexts_;
  // The runs of aloneRun, each with the text it was made of.
  std::map<std::string, std::pair<std::shared_ptr<const Text>, std::unique_ptr<Run>>> aloneRuns_;
  uint64_t generation_ = 0;
};

}  // namespace asm180::lsp
