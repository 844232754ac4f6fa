// Each folder here is one case: a source beside the files its run must leave. The executable
// runs on a copy of the source files in a fresh directory, with SOURCE_DATE_EPOCH, TZ=UTC and
// a fixed modification time, and every file it leaves, what it prints after the banner and
// its exit status must be exactly the expected ones.
//
//   NAME/args             the command line, one argument a line
//   NAME/*                the source files (everything but args and expected/)
//   NAME/expected/console standard output after the six banner lines
//   NAME/expected/status  the exit status
//   NAME/expected/stderr  standard error (empty when the file is absent)
//   NAME/expected/*       every other file the run must leave, byte for byte, and no more
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

namespace fs = std::filesystem;

const std::string kCasesDir = std::string(ASM180_SOURCE_DIR) + "/tests/cases";
// 2026-01-01 00:00:00 UTC; the sources are older, so that "Created:" is their own time.
const std::string kSourceDateEpoch = "SOURCE_DATE_EPOCH=1767225600";
constexpr int kSourceTime[6] = {2025, 6, 30, 12, 34, 56};
const std::set<std::string> kNotOutputs = {"console", "status", "stderr"};

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCasesDir))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string readIfThere(const std::string& path) {
  return fileExists(path) ? readFile(path) : std::string();
}

// The text after the six lines of the banner, which must open it.
std::string afterBanner(const std::string& out) {
  EXPECT_EQ(out.rfind("\nOrvane(tm) 180z assembler. V", 0), 0u) << out;
  size_t end = 0;
  for (int k = 0; k < 6 && end != std::string::npos; ++k) end = out.find('\n', end) + 1;
  return end == 0 ? out : out.substr(end);
}

// A readable difference: the first line where the texts part.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::vector<std::string> e = lines(expected), a = lines(actual);
  for (size_t k = 0; k < std::max(e.size(), a.size()); ++k) {
    std::string x = k < e.size() ? e[k] : "(none)", y = k < a.size() ? a[k] : "(none)";
    if (x != y)
      return "line " + std::to_string(k + 1) + ":\n  expected: " + x + "\n  actual:   " + y;
  }
  return "the same lines, different bytes";
}

class ExpectedOutput : public ::testing::TestWithParam<std::string> {};

TEST_P(ExpectedOutput, EveryFileAndTheConsoleAreAsExpected) {
  const std::string caseDir = kCasesDir + "/" + GetParam();
  const std::string expectedDir = caseDir + "/expected";
  TempDir dir;
  std::set<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(caseDir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "args") continue;
    writeFile(dir.file(name), readFile(entry.path().string()));
    setModificationTime(dir.file(name), kSourceTime[0], kSourceTime[1], kSourceTime[2],
                        kSourceTime[3], kSourceTime[4], kSourceTime[5]);
    inputs.insert(name);
  }
  std::vector<std::string> args;
  for (const std::string& line : lines(readIfThere(caseDir + "/args")))
    if (!line.empty()) args.push_back(line);

  RunResult run = runAsm180(dir.path(), args, "", {kSourceDateEpoch});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(std::to_string(run.status) + "\n", readFile(expectedDir + "/status"));
  const std::string console = readFile(expectedDir + "/console");
  EXPECT_EQ(afterBanner(run.out), console) << firstDifference(console, afterBanner(run.out));
  EXPECT_EQ(run.err, readIfThere(expectedDir + "/stderr"));

  std::set<std::string> expectedFiles = inputs;
  for (const auto& entry : fs::directory_iterator(expectedDir)) {
    const std::string name = entry.path().filename().string();
    if (kNotOutputs.count(name) != 0) continue;
    expectedFiles.insert(name);
    const std::string want = readFile(entry.path().string());
    ASSERT_TRUE(fileExists(dir.file(name))) << name << " was not written";
    const std::string got = readFile(dir.file(name));
    EXPECT_EQ(got, want) << name << ": " << firstDifference(want, got);
  }
  std::vector<std::string> left = listDir(dir.path());
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpectedOutput, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace asm180::test
