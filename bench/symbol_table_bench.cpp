// Enters and then looks up N distinct labels that all share their first two characters
// (the worst case for a table bucketed by those characters) and prints the time per label
// for each N. The figures should stay flat as N grows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "codegen/pass1.h"
#include "host/host.h"
#include "lex/symbol_table.h"

namespace {

struct Timing {
  double enterNs = 0, lookupNs = 0;
};

std::vector<asm180::SymbolName> labelNames(size_t count) {
  std::vector<asm180::SymbolName> names;
  names.reserve(count);
  char text[32];
  for (size_t k = 0; k < count; ++k) {
    std::snprintf(text, sizeof text, "LB%06zu", k);
    names.push_back(asm180::makeSymbolName(text));
  }
  return names;
}

// One run: a fresh table with the reserved words, every label entered once, then looked
// up four times.
Timing run(const std::vector<asm180::SymbolName>& names) {
  asm180::SymbolTable table;
  table.clear();
  asm180::loadKeywords(table);
  auto t0 = std::chrono::steady_clock::now();
  for (const auto& n : names) table.lookup(n, true);
  auto t1 = std::chrono::steady_clock::now();
  size_t found = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (const auto& n : names) found += table.lookup(n, false) != nullptr;
  auto t2 = std::chrono::steady_clock::now();
  if (found != 4 * names.size()) std::fprintf(stderr, "lookup lost a name\n");
  const double count = static_cast<double>(names.size());
  return {std::chrono::duration<double, std::nano>(t1 - t0).count() / count,
          std::chrono::duration<double, std::nano>(t2 - t1).count() / (4 * count)};
}

// The same labels as the assembler meets them: a source of N definitions "LBnnnnnn: NOP"
// and then N references "JP LBnnnnnn", read by the lexer, with every label defined the way
// a statement defines it. Gives the time per label for the whole source.
double throughLexer(const std::vector<asm180::SymbolName>& names) {
  std::string text;
  for (const auto& n : names) text.append(n.data(), n.size()).append(": NOP\n");
  for (const auto& n : names) text.append(" JP ").append(n.data(), n.size()).append("\n");

  asm180::host::Host host{asm180::host::systemConsole(), asm180::host::systemFileSystem(),
                          asm180::host::systemClock()};
  asm180::settings::Options options;
  asm180::SymbolTable symbols;
  asm180::LineDiagnostics diagnostics;
  asm180::ExpressionFile expressions(symbols, diagnostics, host.fs);
  asm180::Program program;
  asm180::Pass1 p(symbols, diagnostics, expressions, host.fs, options, program);
  asm180::Lexer& lexer = p.lexer;
  lexer.reader().file = host.fs.createTemporary("z9z9z9z9");
  lexer.reader().file->write(text.data(), text.size());

  auto t0 = std::chrono::steady_clock::now();
  symbols.clear();
  asm180::loadKeywords(symbols);
  lexer.start();
  size_t references = 0;
  using asm180::TokenCode;
  while (!lexer.endOfSource()) {
    lexer.scanToken();
    if (lexer.code() == TokenCode::TokLabel) {
      p.addPendingLabel();
      p.definePendingLabels(true, false);
    } else if (lexer.code() == TokenCode::TokSymbol) {
      ++references;
    } else if (lexer.code() == TokenCode::TokEndOfLine) {
      lexer.setColumnCounter(0);
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  if (references != names.size()) std::fprintf(stderr, "a reference was not found\n");
  return std::chrono::duration<double, std::nano>(t1 - t0).count() /
         static_cast<double>(names.size());
}

}  // namespace

int main() {
#if defined(__GLIBC__)
  // Keep freed memory in the heap. Otherwise the large tables of the bigger sizes come
  // from fresh pages of the system on every run and the smaller ones from recycled heap,
  // and the figures compare page faults instead of the table.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  // 1,000 labels as well, to show where the cost per label steps: a table of 10,000 still
  // fits the second-level cache of a core, one of 100,000 does not.
  constexpr int kSizes = 3;
  const size_t sizes[kSizes] = {1000, 10000, 100000};
  std::vector<asm180::SymbolName> names[kSizes];
  for (int k = 0; k < kSizes; ++k) names[k] = labelNames(sizes[k]);
  // The sizes take turns and each keeps its best run, so that load on the machine from
  // other work does not land on one size only. Smaller sizes run more often per round.
  Timing best[kSizes];
  for (Timing& b : best) b = {1e30, 1e30};
  for (int round = 0; round < 15; ++round) {
    for (int k = 0; k < kSizes; ++k) {
      const int repeats = static_cast<int>(sizes[kSizes - 1] / sizes[k]);
      for (int r = 0; r < repeats; ++r) {
        Timing t = run(names[k]);
        best[k].enterNs = std::min(best[k].enterNs, t.enterNs);
        best[k].lookupNs = std::min(best[k].lookupNs, t.lookupNs);
      }
    }
  }
  for (int k = 0; k < kSizes; ++k)
    std::printf("%7zu labels: enter %6.1f ns/label, look up %6.1f ns/label, both %6.1f\n", sizes[k],
                best[k].enterNs, best[k].lookupNs, best[k].enterNs + best[k].lookupNs);
  std::printf("ratio 100000/10000: enter %.2f, look up %.2f, both %.2f\n",
              best[2].enterNs / best[1].enterNs, best[2].lookupNs / best[1].lookupNs,
              (best[2].enterNs + best[2].lookupNs) / (best[1].enterNs + best[1].lookupNs));

  double lexed[kSizes] = {1e30, 1e30, 1e30};
  for (int round = 0; round < 5; ++round)
    for (int k = 1; k < kSizes; ++k) lexed[k] = std::min(lexed[k], throughLexer(names[k]));
  for (int k = 1; k < kSizes; ++k)
    std::printf("%7zu labels through the lexer: %6.1f ns/label (definition and reference)\n",
                sizes[k], lexed[k]);
  std::printf("ratio 100000/10000 through the lexer: %.2f\n", lexed[2] / lexed[1]);
  return 0;
}
