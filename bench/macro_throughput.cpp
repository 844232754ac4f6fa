// Throughput of the macro phase: a large source without macro calls, and one with many calls,
// each timed against copying the same file with cp in the same run.
//
//   cmake --build build --target macro_throughput && build/bench/macro_throughput [MB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "macro/macro.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Typical assembly text: labels, mnemonics, operands, comments, data lines.
std::string passThroughSource(size_t bytes) {
  std::string text;
  text.reserve(bytes + 100);
  for (unsigned i = 0; text.size() < bytes; ++i) {
    text += "L" + std::to_string(i) + ":\tld\ta,(ix+" + std::to_string(i % 100) + ")\t; fetch\n";
    text += "\tadd\ta,b\n\tjr\tnz,L" + std::to_string(i) + "\n";
    text += "\tdb\t1,2,3,4,'text',0FFh\n\n";
  }
  return text;
}

std::string callSource(size_t bytes) {
  std::string text =
      "define(`load',`ld\ta,($1+$2)')\n"
      "define(`table',`db\t$1,iner($1),$2')\n"
      "macro(`NOP3',`nop\n\tnop\n\tnop')\n";
  for (unsigned i = 0; text.size() < bytes; ++i) {
    text += "\tload(ix," + std::to_string(i % 100) + ")\n";
    text += "\ttable(" + std::to_string(i % 1000) + ",`x')\n";
    text += "\tNOP3\n";
  }
  return text;
}

double copySeconds(const std::string& from, const std::string& to) {
  auto start = Clock::now();
  std::string command = "cp " + from + " " + to;
  if (std::system(command.c_str()) != 0) std::perror("cp");
  return seconds(start);
}

double macroSeconds(const std::string& from, const std::string& to) {
  using namespace asm180;
  host::Host host{host::systemConsole(), host::systemFileSystem(), host::systemClock()};
  auto start = Clock::now();
  macro::runMacroPreprocessor(host, from, to);
  return seconds(start);
}

void measure(const char* label, const std::string& source) {
  std::ofstream("bench_macro_in.asm", std::ios::binary) << source;
  double best = 1e9, bestCopy = 1e9;
  for (int round = 0; round < 5; ++round) {
    double c = copySeconds("bench_macro_in.asm", "bench_macro_copy.tmp");
    double m = macroSeconds("bench_macro_in.asm", "bench_macro_out.mac");
    if (c < bestCopy) bestCopy = c;
    if (m < best) best = m;
  }
  double mb = static_cast<double>(source.size()) / (1 << 20);
  std::printf("%-14s %7.1f MB  macro %7.3f s  %7.1f MB/s   cp %6.3f s   ratio %5.1f\n", label, mb,
              best, mb / best, bestCopy, best / bestCopy);
  std::remove("bench_macro_in.asm");
  std::remove("bench_macro_copy.tmp");
  std::remove("bench_macro_out.mac");
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  measure("pass-through", passThroughSource(megabytes << 20));
  measure("many calls", callSource(megabytes << 20));
}
