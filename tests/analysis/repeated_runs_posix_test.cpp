// Many runs in one process, as a language server makes them: each the same as the first, and
// none leaving memory behind.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <string>

#include "analysis_fixture.h"

namespace asm180::analysis::test {
namespace {

// Everything a caller reads of a run, as one text.
std::string describe(const Analysis& a) {
  std::string text = gnuText(a) + xrefText(a);
  for (const std::string& record : traceRecords(a)) text += record + "\n";
  for (uint8_t b : a.bytes) text += std::to_string(b) + " ";
  for (const Macro& m : a.macros) text += m.name + "=" + m.body + "\n";
  for (const Symbol& s : a.symbols)
    for (const Definition& d : s.definitions) text += s.name + std::to_string(d.value) + " ";
  return text + a.console + std::to_string(a.status);
}

// AddressSanitizer holds freed memory back for a while, and finds leaks itself at the end.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapOfItsOwn = false;
#else
constexpr bool kHeapOfItsOwn = true;
#endif

size_t bytesInUse() {
  return mallinfo2().uordblks;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(RepeatedAnalysis, AThousandRunsGiveOneResultInConstantMemory) {
  OverlayFileSystem files;
  putInto(files, kProject);
  const AnalysisRequest request{"main.asm", {"+D", "--xref"}};
  const std::string first = describe(analyze(files, request));
  size_t inUseAfterTen = 0;
  long peakAfterTen = 0;
  for (int run = 1; run <= 1000; ++run) {
    {
      const Analysis a = analyze(files, request);
      if (describe(a) != first) FAIL() << "run " << run << " differs from the first";
    }
    if (run == 10) {
      inUseAfterTen = bytesInUse();
      peakAfterTen = peakKilobytes();
    }
  }
  if (!kHeapOfItsOwn) return;
  // A run that left 20 bytes behind would have grown the heap by 20 KB since.
  EXPECT_LE(bytesInUse(), inUseAfterTen + 16384);
  EXPECT_LE(peakKilobytes(), peakAfterTen + 256);
}

}  // namespace
}  // namespace asm180::analysis::test
