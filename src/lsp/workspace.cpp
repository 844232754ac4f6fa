/*
 * Keeps the assembled results of each editor folder up to date while documents, disk files and
 * settings change. Edits go into an overlay above the disk and mark the runs that name the file
 * stale; work() then does one step at a time, scanning a folder or executing one stale run, while
 * runFor() and freshRuns() execute what they need at once. A run's role decides whether its
 * results are shown, and it can change after any execution in a folder whose main files are found
 * by scanning. Paths whose diagnostics may differ gather in changed_ until takeChangedFiles()
 * empties it.
 */
#include "lsp/workspace.h"

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace asm180::lsp {

namespace {

// A text larger than this is not read for its positions (a run still reads it).
constexpr size_t kTextMax = size_t{256} << 20;
// The scan of a folder for its .asm files stops at this depth and after this many entries.
constexpr int kScanDepthMax = 16;
// Counted for every name listed, also the hidden and skipped ones, over one whole scan.
constexpr size_t kScanEntriesMax = 100000;

// Only the name is folded, so `extension` must come in lower case: "BOOT.ASM" has the tail ".ASM",
// which becomes ".asm" and matches.
bool endsWithFolded(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  std::string tail(name.substr(name.size() - extension.size()));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == extension;
}

bool endsWithAsm(std::string_view name) {
  return endsWithFolded(name, ".asm");
}

// The files of the language, as the editor knows them.
bool isSourceName(std::string_view name) {
  return endsWithAsm(name) || endsWithFolded(name, ".inc");
}

// True only for paths strictly below `root`, so a root is not within itself, and an empty root
// holds nothing.
bool within(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  // The prefix must end at a separator: "/a/src2/x.asm" begins with "/a/src", but the character at
  // index 6 is '2', so it is outside. A root such as "/" already ends with its separator.
  return root.back() == '/' || path[root.size()] == '/';
}

// The name a run below `root` gives a file.
std::string nameBelow(const std::string& path, const std::string& root) {
  // With the root "/p", "/p/src/a.asm" is cut at 3 and gives "src/a.asm"; with the root "/" the
  // cut is at 1. A path outside the root stays whole.
  return within(path, root) ? path.substr(root.size() + (root.back() == '/' ? 0 : 1)) : path;
}

// "/p/a.asm" gives "/p", "/a.asm" gives "/", and a name without a slash gives ".".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file system of a run: names relative to the run's directory, as if asm180 ran there,
// and nothing written.
class RootedFileSystem : public host::FileSystem {
 public:
  // Both arguments are held by reference and must outlive this object; execute() and aloneRun()
  // make it as a local beside the run whose root it uses.
  RootedFileSystem(const std::string& root, host::FileSystem& beneath)
      : root_(root), beneath_(beneath) {}

  std::unique_ptr<host::File> openRead(const std::string& name) override {
    std::unique_ptr<host::File> file = beneath_.openRead(resolve(name));
    // Copied only on failure, so after a successful open lastError() still tells of the failure
    // before it.
    if (!file) lastError_ = beneath_.lastError();
    return file;
  }
  std::unique_ptr<host::File> create(const std::string&) override { return refuse(); }
  std::unique_ptr<host::File> openAppend(const std::string&) override { return refuse(); }
  std::unique_ptr<host::OutputFile> createOutput(const std::string&) override {
    lastError_ = EROFS;
    return nullptr;
  }
  bool remove(const std::string&) override { return false; }
  bool exists(const std::string& name) override { return beneath_.exists(resolve(name)); }
  std::vector<std::string> listDirectory(const std::string& directory) override {
    return beneath_.listDirectory(resolve(directory));
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    return beneath_.sameFile(resolve(a), resolve(b));
  }
  std::optional<host::FileIdentity> identify(const std::string& name) override {
    return beneath_.identify(resolve(name));
  }
  // Throws where the other writing calls return null or false, so an analysis that asks for a
  // temporary file ends with this error.
  std::unique_ptr<host::File> createTemporary(const std::string& prefix) override {
    throw host::FatalError(prefix + ": no file is written here");
  }
  int lastError() const override { return lastError_; }

 private:
  // An empty name stands for the root directory itself.
  std::string resolve(const std::string& name) const {
    return joinPath(root_, name.empty() ? "." : name);
  }
  std::unique_ptr<host::File> refuse() {
    lastError_ = EROFS;
    return nullptr;
  }
  const std::string& root_;
  host::FileSystem& beneath_;
  int lastError_ = 0;
};

}  // namespace

// The index in `paths` is the file number the analysis uses, since execute() fills `paths` in the
// order of the analysis's own list. The first match wins if a path is there twice.
uint32_t Run::fileNumber(const std::string& path) const {
  for (uint32_t k = 0; k < paths.size(); ++k)
    if (paths[k] == path) return k;
  return analysis::kNoFile;
}

const std::string& Run::pathOf(uint32_t file) const {
  // Static, so that the reference returned for a number past the list stays valid after the call.
  static const std::string kNone;
  return file < paths.size() ? paths[file] : kNone;
}

// There is at least one project from the start, the last one having an empty root. projectOf() and
// ownerOf() fall back on projects_.back() without a check.
Workspace::Workspace(host::FileSystem& disk) : disk_(disk), overlay_(&disk) {
  projects_.push_back(std::make_unique<Project>());
}

// Replaces all projects, also for folders that stay: their runs are destroyed and their own
// settings give way to the defaults. Pointers to runs handed out earlier end here.
void Workspace::setFolders(const std::vector<std::string>& roots) {
  std::vector<std::unique_ptr<Project>> projects;
  for (const std::string& root : roots) {
    auto project = std::make_unique<Project>();
    project->root = normalPath(root);
    project->settings = defaults_;
    projects.push_back(std::move(project));
  }
  // The files of no folder come last, so that a folder is found first.
  projects.push_back(std::make_unique<Project>());
  projects.back()->settings = defaults_;
  // Done while the old runs still exist, because touch() reads their lists of diagnosed files;
  // without it their old diagnostics would not be looked at again.
  for (const auto& old : projects_)
    for (const auto& [main, run] : old->runs) touch(*run);
  projects_ = std::move(projects);
}

// An empty root sets the defaults, which reach the projects without settings of their own. Any
// other root must equal a folder's root after normalPath(), and from then on that folder no longer
// follows the defaults.
void Workspace::setSettings(const std::string& root, const ProjectSettings& settings) {
  if (root.empty()) defaults_ = settings;
  for (auto& project : projects_) {
    const bool applies =
        root.empty() ? !project->hasOwnSettings : project->root == normalPath(root);
    if (!applies) continue;
    if (!root.empty()) project->hasOwnSettings = true;
    // Equal settings keep the finished runs, but only once the folder has been scanned.
    if (project->settings == settings && project->scanned) continue;
    project->settings = settings;
    // Every run of the project is made again, with the main files found or given anew.
    for (const auto& [main, run] : project->runs) touch(*run);
    project->runs.clear();
    project->scanned = false;
  }
}

// The longest root that holds the path wins: with folders "/p" and "/p/lib", "/p/lib/a.asm"
// belongs to "/p/lib". The search starts from the project without a folder, whose root of length 0
// loses to any folder that matches.
Project& Workspace::projectOf(const std::string& path) {
  Project* best = projects_.back().get();
  for (auto& project : projects_)
    if (within(path, project->root) && (best->root.size() < project->root.size()))
      best = project.get();
  return *best;
}

// The comparison with the disk must come before `text` is moved away. A file that cannot be read
// from disk compares unequal, and so does a path that is open already; both mark runs stale.
void Workspace::open(const std::string& path, std::string uri, std::string text, int64_t version) {
  // A file opened as it is on disk changes no run: the runs read that text already.
  const bool asOnDisk = documents_.count(path) == 0 && diskBytes(path) == text;
  auto shared = std::make_shared<const Text>(std::move(text));
  overlay_.setText(path, shared->shared());
  documents_[path] = Document{std::move(uri), std::move(shared), version};
  if (!asOnDisk) markStale(path, false);
  // Added even when no run goes stale, so that the newly opened document gets the diagnostics
  // already known for it.
  changed_.insert(path);
}

// Ignored for a path that is not open. Nothing is added to changed_ here, as execute() does that
// when the stale runs are made again.
void Workspace::change(const std::string& path, std::string text, int64_t version) {
  auto it = documents_.find(path);
  if (it == documents_.end()) return;
  it->second.text = std::make_shared<const Text>(std::move(text));
  it->second.version = version;
  overlay_.setText(path, it->second.text->shared());
  markStale(path, false);
}

void Workspace::close(const std::string& path) {
  auto it = documents_.find(path);
  if (it == documents_.end()) return;
  // Holds the text past the erase below, for the comparison with the disk.
  const std::shared_ptr<const Text> edited = it->second.text;
  documents_.erase(it);
  // Removed before anything is marked stale, so that the next run reads the disk. A file that is
  // gone from the disk compares unequal and makes its runs stale.
  overlay_.removeText(path);
  // The text on disk is what the runs read from now on; when it is the editor's, nothing
  // changes.
  if (diskBytes(path) != edited->bytes()) markStale(path, false);
  changed_.insert(path);
}

const Document* Workspace::document(const std::string& path) const {
  auto it = documents_.find(path);
  return it != documents_.end() ? &it->second : nullptr;
}

void Workspace::fileChanged(const std::string& path, bool createdOrDeleted) {
  // Dropped even for an open document, so that its text is read from disk anew after it is closed.
  diskTexts_.erase(path);
  if (documents_.count(path) > 0) return;  // the editor's text stands for it
  markStale(path, createdOrDeleted);
  // A new or deleted .asm file may be a main file, or no longer one.
  if (createdOrDeleted && endsWithAsm(path)) {
    Project& project = projectOf(path);
    if (project.findsMains()) project.scanned = false;
  }
}

// All projects are looked at, since a run may name files outside its own folder. With
// `everything`, each run of a folder that holds the path goes stale, whether or not its last
// execution named the file.
void Workspace::markStale(const std::string& path, bool everything) {
  for (auto& project : projects_) {
    const bool all = everything && within(path, project->root);
    for (auto& [main, run] : project->runs)
      if (all || main == path || run->named.count(path) > 0) run->stale = true;
  }
}

// Marks the files that have diagnostics from this run. Callers use it before clearing or erasing a
// run, so that files losing their diagnostics are reported, and execute() again afterwards for
// those gaining some.
void Workspace::touch(const Run& run) {
  for (const auto& [path, numbers] : run.diagnosed) changed_.insert(path);
}

// Walks the folder with a stack rather than by recursion. The result comes in no useful order, so
// scan() puts it in a set and folderSources() sorts it. `wanted` is given the bare name, not the
// path.
std::vector<std::string> Workspace::filesUnder(const std::string& root,
                                               bool (*wanted)(std::string_view)) {
  std::vector<std::string> files;
  // Directories are known by their identity, so that a link back up is not followed.
  std::vector<host::FileIdentity> seen;
  size_t entries = 0;
  std::vector<std::pair<std::string, int>> todo{{root, 0}};
  while (!todo.empty() && entries < kScanEntriesMax) {
    // A copy, not a reference: pop_back() destroys the element.
    const auto [directory, depth] = todo.back();
    todo.pop_back();
    for (const std::string& name : overlay_.listDirectory(directory)) {
      // Going over the limit ends the outer loop as well; what was found until then is returned.
      if (++entries > kScanEntriesMax) break;
      if (name.empty() || name[0] == '.' || name == "node_modules") continue;
      const std::string path = joinPath(directory, name);
      const std::optional<host::FileIdentity> id = overlay_.identify(path);
      if (!id) continue;
      if (id->directory) {
        // The root has depth 0, so directories of depth 0 to 15 are listed and those at 16 are
        // not.
        if (depth + 1 < kScanDepthMax && std::find(seen.begin(), seen.end(), *id) == seen.end()) {
          seen.push_back(*id);
          todo.emplace_back(path, depth + 1);
        }
      } else if (id->regular && wanted(name)) {
        files.push_back(path);
      }
    }
  }
  return files;
}

void Workspace::scan(Project& project) {
  project.scanned = true;
  std::set<std::string> mains;
  if (!project.findsMains()) {
    for (const std::string& name : project.settings.mainFiles)
      mains.insert(joinPath(project.root, name));
  } else {
    for (std::string& path : filesUnder(project.root, endsWithAsm)) mains.insert(std::move(path));
  }
  // Runs of files that are no longer main files go, and their diagnostics with them; the
  // open documents among them are assembled alone again if no main file reads them.
  for (auto it = project.runs.begin(); it != project.runs.end();) {
    // Runs of documents assembled alone are left for updateAlone() to judge.
    if (mains.count(it->first) == 0 && it->second->role != Role::Alone) {
      touch(*it->second);
      it = project.runs.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& main : mains) {
    auto& run = project.runs[main];
    if (!run) {
      run = std::make_unique<Run>();
      run->main = main;
      run->root = project.root;
    } else if (run->role == Role::Alone) {
      run->role = Role::Main;
      run->stale = true;
    }
  }
}

// Assembles one main file through the overlay and replaces all that the run holds. The files with
// old diagnostics are touched before the clearing, and those with new ones at the end, so both
// kinds reach changed_.
void Workspace::execute(Project& project, Run& run) {
  RootedFileSystem files(run.root, overlay_);
  const std::string source = nameBelow(run.main, run.root);
  touch(run);
  run.arguments = project.settings.arguments;
  // The last run's results go first, so that two are never held at once.
  run.analysis = analysis::Analysis();
  run.index.reset();
  run.views.reset();
  run.analysis = analysis::analyze(files, analysis::AnalysisRequest{source, run.arguments});
  run.stale = false;
  run.everRun = true;
  // Each execution takes the next number, so two results of execute() can be told apart by it.
  run.generation = ++generation_;
  // Texts cached earlier may be older than what this run has just read.
  diskTexts_.clear();
  run.paths.clear();
  // Kept in the order of analysis.files, because the file numbers in the results index this list;
  // sorting it or dropping duplicates would make them point to other files.
  for (const std::string& name : run.analysis.files) run.paths.push_back(joinPath(run.root, name));
  run.read.clear();
  for (const std::string& name : run.analysis.filesRead) run.read.insert(joinPath(run.root, name));
  run.named = std::unordered_set<std::string>(run.paths.begin(), run.paths.end());
  // The main file counts as named even if the analysis lists no files, so that a change to it
  // still makes the run stale.
  run.named.insert(run.main);
  run.diagnosed.clear();
  const std::vector<analysis::Diagnostic>& diagnostics = run.analysis.diagnostics;
  for (uint32_t k = 0; k < diagnostics.size(); ++k) {
    const uint32_t file = diagnostics[k].place.file;
    // A diagnostic whose file number is past the list is filed under the main file.
    run.diagnosed[file < run.paths.size() ? run.paths[file] : run.main].push_back(k);
  }
  // The bare index makes an empty entry, so a fatal error without any diagnostic still puts the
  // main file in changed_.
  if (!run.analysis.fatal.empty()) run.diagnosed[run.main];
  touch(run);
  // An open document gets its first diagnostics, none too, once a run has read it.
  for (const std::string& path : run.read)
    if (documents_.count(path) > 0) changed_.insert(path);
  if (project.findsMains()) assignRoles(project);
}

// A file that another .asm file of the folder reads is no main file. Until every one of them
// has run once, that is not known, and all count as main files.
void Workspace::assignRoles(Project& project) {
  // One file not yet run could be the one that reads another, so no role changes before all are
  // known.
  if (!settled(project)) return;
  for (auto& [main, run] : project.runs) {
    if (run->role == Role::Alone) continue;
    bool included = false;
    // If main.asm reads util.asm, util.asm becomes Included and main.asm stays Main. What an
    // Included run reads counts too, which is why its `read` set must be kept.
    for (const auto& [other, by] : project.runs)
      if (other != main && by->role != Role::Alone && by->read.count(main) > 0) included = true;
    const Role role = included ? Role::Included : Role::Main;
    if (role == run->role) continue;
    touch(*run);
    run->role = role;
    if (role == Role::Included) {
      // Only what it reads is kept.
      run->analysis = analysis::Analysis();
      run->index.reset();
      run->views.reset();
      run->diagnosed.clear();
    } else {
      // Its results were dropped while it was Included, so they have to be made again.
      run->stale = true;
    }
  }
}

// True when the folder is scanned and every run in it, other than those assembled alone, has been
// executed at least once. The project without a folder needs no scan.
bool Workspace::settled(const Project& project) const {
  if (!project.scanned && !project.root.empty()) return false;
  for (const auto& [main, run] : project.runs)
    if (!run->everRun && run->role != Role::Alone) return false;
  return true;
}

// Each open document that no run of a main file reads is assembled alone; its run goes when
// it is closed or a main file comes to read it.
void Workspace::updateAlone() {
  for (auto& project : projects_) {
    if (!settled(*project)) continue;
    for (auto it = project->runs.begin(); it != project->runs.end();) {
      Run& run = *it->second;
      bool drop = false;
      if (run.role == Role::Alone) {
        drop = documents_.count(run.main) == 0;
        // Only Main runs count as readers; an Included run shows no results that could stand for
        // this file.
        for (const auto& [main, other] : project->runs)
          if (other->role == Role::Main && other->read.count(run.main) > 0) drop = true;
      }
      if (drop) {
        touch(run);
        // touch() covers only files with diagnostics, and this one may have none.
        changed_.insert(run.main);
        it = project->runs.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& [path, document] : documents_) {
    Project& project = projectOf(path);
    // A path that has a run in its project, in whatever role, gets no second one.
    if (!settled(project) || project.runs.count(path) > 0) continue;
    bool read = false;
    for (const auto& [main, run] : project.runs)
      if (run->role == Role::Main && run->read.count(path) > 0) read = true;
    if (read) continue;
    auto run = std::make_unique<Run>();
    run->main = path;
    // Without a folder, names are resolved from the document's own directory.
    run->root = project.root.empty() ? directoryOf(path) : project.root;
    run->role = Role::Alone;
    project.runs[path] = std::move(run);
  }
}

// Returns the first stale run in project order, or two nulls. Runs that do not publish are passed
// over unless `includedToo` is set.
std::pair<Project*, Run*> Workspace::pickStale(bool includedToo) {
  for (auto& project : projects_)
    for (auto& [main, run] : project->runs)
      if (run->stale && (run->publishes() || includedToo)) return {project.get(), run.get()};
  return {nullptr, nullptr};
}

// Compares addresses, not only paths: with nested folders, two projects can each have a run for
// the same main file.
Project& Workspace::ownerOf(const Run& run) {
  for (auto& project : projects_)
    if (auto it = project->runs.find(run.main);
        it != project->runs.end() && it->second.get() == &run)
      return *project;
  return *projects_.back();
}

bool Workspace::hasWork() {
  for (auto& project : projects_)
    if (!project->scanned && !project->root.empty()) return true;
  // Must come before the search, since it can add runs that need executing or drop stale ones.
  updateAlone();
  return pickStale(true).second != nullptr;
}

// Does one step and returns true only if a run was executed. False also follows a scan, so it does
// not mean that nothing is left; hasWork() tells that.
bool Workspace::work() {
  for (auto& project : projects_) {
    if (!project->scanned && !project->root.empty()) {
      scan(*project);
      return false;
    }
  }
  updateAlone();
  auto [project, run] = pickStale(false);
  // Runs whose results are shown go first. The Included ones follow, since what they read may have
  // changed and with it the roles of other files.
  if (run == nullptr) std::tie(project, run) = pickStale(true);
  if (run == nullptr) return false;
  execute(*project, *run);
  // The new run may read an open document that was assembled alone until now, or no longer read
  // one.
  updateAlone();
  return true;
}

// The swap leaves changed_ empty, so a path is handed out once for each time it is gathered.
std::set<std::string> Workspace::takeChangedFiles() {
  std::set<std::string> changed;
  changed.swap(changed_);
  return changed;
}

// Finds the run whose results stand for a file, its own project first and then the others, and
// executes it if stale. Null if no publishing run has it as its main file or reads it. The pointer
// lasts until the run is erased, which a later scan, updateAlone() or change of settings may do.
const Run* Workspace::runFor(const std::string& path) {
  Project& own = projectOf(path);
  // Until the main files are known, the one that reads a file is not either.
  for (int guard = 0; !settled(own) && guard < 1000000; ++guard) work();
  updateAlone();
  auto find = [&](Project& project) -> Run* {
    Run* found = nullptr;
    for (auto& [main, run] : project.runs) {
      if (!run->publishes()) continue;
      if (main != path && run->read.count(path) == 0) continue;
      // A main file before a document assembled alone.
      if (found == nullptr || (found->role == Role::Alone && run->role == Role::Main))
        found = run.get();
    }
    return found;
  };
  Run* run = find(own);
  for (size_t k = 0; run == nullptr && k < projects_.size(); ++k)
    if (projects_[k].get() != &own) run = find(*projects_[k]);
  if (run == nullptr) return nullptr;
  if (run->stale) execute(ownerOf(*run), *run);
  return run;
}

std::vector<const Run*> Workspace::freshRuns() {
  std::vector<const Run*> runs;
  for (auto& project : projects_) {
    for (int guard = 0; !settled(*project) && guard < 1000000; ++guard) work();
  }
  updateAlone();
  for (auto& project : projects_)
    for (auto& [main, run] : project->runs) {
      if (!run->publishes()) continue;
      if (run->stale) execute(*project, *run);
    }
  // Gathered in a second pass, because each execute() above can change roles and so which runs
  // publish.
  for (auto& project : projects_)
    for (auto& [main, run] : project->runs)
      if (run->publishes()) runs.push_back(run.get());
  return runs;
}

// Executes nothing, so the results may be stale; runs that were never executed are left out.
std::vector<const Run*> Workspace::publishingRuns() const {
  std::vector<const Run*> runs;
  for (const auto& project : projects_)
    for (const auto& [main, run] : project->runs)
      if (run->publishes() && run->everRun) runs.push_back(run.get());
  return runs;
}

// Reads from disk_, not the overlay, since open() and close() compare the editor's text with what
// is really stored. An empty file gives an empty string; nullopt means not a regular file, not
// readable or larger than kTextMax.
std::optional<std::string> Workspace::diskBytes(const std::string& path) {
  diskTexts_.erase(path);
  const std::optional<host::FileIdentity> id = disk_.identify(path);
  if (!id || !id->regular) return std::nullopt;
  std::unique_ptr<host::File> file = disk_.openRead(path);
  if (!file) return std::nullopt;
  std::string bytes;
  std::vector<char> block(65536);
  while (size_t n = file->read(block.data(), block.size())) {
    // Checked before appending, so the text held never grows past the limit.
    if (bytes.size() + n > kTextMax) return std::nullopt;
    bytes.append(block.data(), n);
  }
  return bytes;
}

// The editor's text comes first, then the cached one, then the disk. Null means that the file
// could not be read.
std::shared_ptr<const Text> Workspace::text(const std::string& path) {
  if (const Document* document = this->document(path)) return document->text;
  if (auto it = diskTexts_.find(path); it != diskTexts_.end()) return it->second;
  std::shared_ptr<const Text> text;
  if (std::optional<std::string> bytes = diskBytes(path))
    text = std::make_shared<const Text>(std::move(*bytes));
  // A null is stored as well, so a missing file is not tried again until its entry is dropped.
  // diskBytes() erases the entry, so it has to be set after that call.
  diskTexts_[path] = text;
  return text;
}

std::string Workspace::uriOf(const std::string& path) const {
  // An open document keeps the URI it was opened with, which may be spelled differently from one
  // built from the path.
  if (const Document* document = this->document(path)) return document->uri;
  return uriOfPath(path);
}

std::vector<std::string> Workspace::listDirectory(const std::string& directory) {
  return overlay_.listDirectory(directory);
}

std::vector<std::string> Workspace::folderSources(const std::string& path) {
  const Project& project = projectOf(path);
  if (project.root.empty()) return {};
  std::vector<std::string> files = filesUnder(project.root, isSourceName);
  std::sort(files.begin(), files.end());
  return files;
}

// Assembles one file by itself, apart from the runs of the projects: it sets no role there and
// adds nothing to changed_. The result is kept for each path and used again while the file's text
// and the arguments are the same; otherwise it is replaced, and the earlier pointer ends.
const Run* Workspace::aloneRun(const std::string& path) {
  std::shared_ptr<const Text> now = text(path);
  if (!now) return nullptr;
  // The first call for a path makes an empty pair here, hence the null checks on both parts below.
  auto& [made, run] = aloneRuns_[path];
  Project& project = projectOf(path);
  if (run && made && made->bytes() == now->bytes() && run->arguments == project.settings.arguments)
    return run.get();
  run = std::make_unique<Run>();
  run->main = path;
  run->root = project.root.empty() ? directoryOf(path) : project.root;
  run->role = Role::Alone;
  run->arguments = project.settings.arguments;
  RootedFileSystem files(run->root, overlay_);
  run->analysis = analysis::analyze(
      files, analysis::AnalysisRequest{nameBelow(path, run->root), run->arguments});
  for (const std::string& name : run->analysis.files)
    run->paths.push_back(joinPath(run->root, name));
  for (const std::string& name : run->analysis.filesRead)
    run->read.insert(joinPath(run->root, name));
  run->stale = false;
  run->everRun = true;
  made = now;
  return run.get();
}

bool Workspace::isDirectory(const std::string& path) {
  const std::optional<host::FileIdentity> id = overlay_.identify(path);
  return id && id->directory;
}

}  // namespace asm180::lsp
