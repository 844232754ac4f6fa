// Macro names defined in sorted order, then looked up: the time per name must not grow with
// the number of names (a search tree without balancing would turn into a list here).
//
//   cmake --build build --target macro_lookup && build/bench/macro_lookup
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "macro/macro.h"
#include "macro/macro_table.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string nameOf(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "name%06d", i);
  return text;
}

// The table alone: define n names in sorted order, then look every one up.
double tableNanosecondsPerName(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(nameOf(i));
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    asm180::macro::MacroTable table;
    auto start = Clock::now();
    for (const auto& name : names) table.defineMacro(name);
    size_t found = 0;
    for (int pass = 0; pass < 10; ++pass)
      for (const auto& name : names) found += table.lookupMacro(name) != nullptr;
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (11.0 * n);
    if (found != static_cast<size_t>(10 * n)) std::printf("lookup failed\n");
    if (ns < best) best = ns;
  }
  return best;
}

// The whole phase: a source that defines n macros in sorted order and then calls each.
double phaseNanosecondsPerName(int n) {
  std::string source;
  for (int i = 0; i < n; ++i) source += "define(" + nameOf(i) + ",x)\n";
  for (int i = 0; i < n; ++i) source += nameOf(i) + "\n";
  std::ofstream("bench_lookup.asm", std::ios::binary) << source;
  using namespace asm180;
  host::Host host{host::systemConsole(), host::systemFileSystem(), host::systemClock()};
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto start = Clock::now();
    macro::runMacroPreprocessor(host, "bench_lookup.asm", "bench_lookup.mac");
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
    if (ns < best) best = ns;
  }
  std::remove("bench_lookup.asm");
  std::remove("bench_lookup.mac");
  return best;
}

}  // namespace

int main() {
  std::printf("%8s %18s %18s\n", "names", "table ns/name", "phase ns/name");
  double firstTable = 0, firstPhase = 0;
  for (int n : {10000, 30000, 100000}) {
    double t = tableNanosecondsPerName(n), p = phaseNanosecondsPerName(n);
    if (firstTable == 0) firstTable = t, firstPhase = p;
    std::printf("%8d %12.1f (%4.2fx) %12.1f (%4.2fx)\n", n, t, t / firstTable, p, p / firstPhase);
  }
}
