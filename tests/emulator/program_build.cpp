#include "program_build.h"

#include <algorithm>

namespace asm180::test::emu {

std::string BuildMode::name() const {
  std::string n = motorola ? "S-records" : "Intel HEX";
  n += macroPhase ? ", macro phase on" : ", macro phase off";
  if (perSegmentFiles) n += ", segment files";
  return n;
}

std::vector<std::string> BuildMode::switches() const {
  std::vector<std::string> s;
  s.push_back(motorola ? "+AM" : "+AI");
  // M takes the level digit: -M1 turns the macro phase off and keeps machine level 1.
  s.push_back(macroPhase ? "+M1" : "-M1");
  if (perSegmentFiles) s.push_back("-O");
  if (undocumented) s.push_back("--undocumented");
  return s;
}

std::vector<BuildMode> allModes() {
  return {{false, true}, {true, true}, {false, false}, {true, false}};
}

std::vector<BuildMode> macroModes() { return {{false, true}, {true, true}}; }

std::string Build::describe() const {
  std::string text = "asm180 exit status " + std::to_string(run.status);
  if (run.timedOut) text += " (timed out)";
  text += "\n--- console ---\n" + run.out;
  if (!run.err.empty()) text += "--- standard error ---\n" + run.err;
  if (!error.empty()) text += "--- object file ---\n" + error + "\n";
  return text;
}

std::string programsDir() { return std::string(ASM180_SOURCE_DIR) + "/tests/programs"; }

std::string programPath(const std::string& name) {
  std::string example = std::string(ASM180_SOURCE_DIR) + "/examples/" + name;
  return name == "hello.asm" ? example : programsDir() + "/" + name;
}

namespace {

std::string baseOf(const std::string& file) {
  auto dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

Build assembleIn(const TempDir& dir, const std::string& program, const BuildMode& mode) {
  Build build;
  std::vector<std::string> args{program};
  for (auto& s : mode.switches()) args.push_back(s);
  build.run = runAsm180(dir.path(), args);
  std::string base = baseOf(program);
  bool lower = std::any_of(base.begin(), base.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string listingName = base + (lower ? ".lst" : ".LST");
  if (fileExists(dir.file(listingName))) build.listing = readFile(dir.file(listingName));

  std::vector<std::string> objects;
  for (const auto& name : listDir(dir.path())) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".SEG") == 0) objects.push_back(name);
  }
  if (!mode.perSegmentFiles || objects.empty()) {
    objects.clear();
    objects.push_back(base + (lower ? ".obj" : ".OBJ"));
  }
  for (const auto& name : objects) {
    build.objectFiles.push_back(name);
    if (!fileExists(dir.file(name))) {
      build.error = "no object file " + name;
      return build;
    }
    std::string text = readFile(dir.file(name));
    if (build.objectText.empty()) build.objectText = text;
    std::string err = readObject(text, build.image);
    if (!err.empty()) {
      build.error = name + ": " + err;
      return build;
    }
  }
  if (build.image.overlaps != 0)
    build.error = std::to_string(build.image.overlaps) + " bytes placed twice";
  return build;
}

}  // namespace

Build buildProgram(const std::string& program, const BuildMode& mode,
                   const std::function<std::string(const std::string&)>& transform) {
  TempDir dir;
  std::vector<std::string> names = listDir(programsDir());
  names.push_back("hello.asm");
  for (const auto& name : names) {
    std::string text = readFile(programPath(name));
    writeFile(dir.file(name), transform ? transform(text) : text);
  }
  return assembleIn(dir, program, mode);
}

Build buildSource(const std::string& name, const std::string& source, const BuildMode& mode) {
  TempDir dir;
  writeFile(dir.file(name), source);
  return assembleIn(dir, name, mode);
}

}  // namespace asm180::test::emu
