// The floor of the benchmark: the least work any assembler of the corpus must do. It reads the
// source in large blocks, splits every line into tokens (names, numbers, strings, single
// characters; comments skipped), hashes every name with its letters upper-cased, and then
// writes files of the sizes given, as the outputs of a run would be. It parses nothing,
// keeps no table and encodes nothing, so asm180's distance to it is what the assembler's
// own work costs.
//
//   floor SOURCE BYTES...     writes floor1.out, floor2.out, ... of BYTES each
//
// Prints the number of names and a checksum of their hashes, so that nothing is left out by
// the compiler.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;

enum Class : uint8_t { kOther, kBlank, kNameStart, kDigit, kQuote, kComment, kLineEnd };

constexpr std::array<uint8_t, 256> classes() {
  std::array<uint8_t, 256> c{};
  for (int i = 'A'; i <= 'Z'; ++i) c[i] = c[i + 32] = kNameStart;
  c['_'] = c['.'] = kNameStart;
  for (int i = '0'; i <= '9'; ++i) c[i] = kDigit;
  c[' '] = c['\t'] = kBlank;
  c['"'] = c['\''] = kQuote;
  c[';'] = kComment;
  c['\n'] = c['\r'] = c['\f'] = kLineEnd;
  return c;
}
constexpr std::array<uint8_t, 256> kClass = classes();

constexpr std::array<uint8_t, 256> upperCase() {
  std::array<uint8_t, 256> u{};
  for (int i = 0; i < 256; ++i) u[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  return u;
}
constexpr std::array<uint8_t, 256> kUpper = upperCase();

bool nameChar(uint8_t c) {
  return kClass[c] == kNameStart || kClass[c] == kDigit;
}

struct Totals {
  uint64_t names = 0;
  uint64_t tokens = 0;
  uint64_t check = 0;
};

// Splits [p, end) into tokens; the text ends with a line end, so no token runs past it.
void scan(const uint8_t* p, const uint8_t* end, Totals& t) {
  while (p < end) {
    switch (kClass[*p]) {
      case kBlank:
      case kLineEnd: ++p; break;
      case kNameStart: {
        uint32_t h = 2166136261u;
        do h = (h ^ kUpper[*p++]) * 16777619u;
        while (nameChar(*p));
        t.check += h;
        ++t.names;
        ++t.tokens;
        break;
      }
      case kDigit:
        do ++p;
        while (nameChar(*p));
        ++t.tokens;
        break;
      case kQuote: {
        uint8_t quote = *p++;
        while (p < end && *p != quote && kClass[*p] != kLineEnd) ++p;
        if (p < end && *p == quote) ++p;
        ++t.tokens;
        break;
      }
      case kComment: {
        const void* lineEnd = std::memchr(p, '\n', static_cast<size_t>(end - p));
        p = lineEnd ? static_cast<const uint8_t*>(lineEnd) : end;
        break;
      }
      default: ++p; ++t.tokens;
    }
  }
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

void writeFile(const std::string& name, uint64_t size, uint64_t check) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail(name.c_str());
  // No larger than the file: a small run pays for no megabyte it does not write.
  std::vector<char> block(std::min<uint64_t>(kBlock, std::max<uint64_t>(size, 1)));
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < block.size(); ++i) block[i] = kHex[(check >> (i % 16 * 4)) & 15];
  while (size > 0) {
    size_t n = size < block.size() ? static_cast<size_t>(size) : block.size();
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) fail(name.c_str());
    size -= n;
  }
  if (::close(fd) != 0) fail(name.c_str());
}

}  // namespace

// A size, or @FILE for the size of that file (the output of a run made before).
size_t sizeArgument(const char* text) {
  if (text[0] != '@') return std::strtoull(text, nullptr, 10);
  struct stat st {};
  if (::stat(text + 1, &st) != 0) fail(text + 1);
  return static_cast<size_t>(st.st_size);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: floor SOURCE BYTES...\n");
    return 2;
  }
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) fail(argv[1]);
  // Whole lines are scanned; the part of a line at the end of a block waits for the next one.
  // Blocks of kBlock, or one block as large as a smaller source.
  struct stat st {};
  const size_t block =
      ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < kBlock ? st.st_size + 1 : kBlock;
  std::vector<uint8_t> buffer(block + 1);
  size_t kept = 0;
  Totals totals;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data() + kept, block - kept);
    if (n < 0) fail(argv[1]);
    size_t fill = kept + static_cast<size_t>(n);
    if (n == 0) {
      if (fill > 0) {
        buffer[fill] = '\n';
        scan(buffer.data(), buffer.data() + fill + 1, totals);
      }
      break;
    }
    size_t lines = fill;
    while (lines > 0 && buffer[lines - 1] != '\n') --lines;
    if (lines == 0) lines = fill;  // a line longer than the block is split
    scan(buffer.data(), buffer.data() + lines, totals);
    kept = fill - lines;
    std::memmove(buffer.data(), buffer.data() + lines, kept);
  }
  ::close(fd);
  for (int i = 2; i < argc; ++i)
    writeFile("floor" + std::to_string(i - 1) + ".out", sizeArgument(argv[i]),
              totals.check);
  std::printf("%llu names, %llu tokens, check %016llx\n",
              static_cast<unsigned long long>(totals.names),
              static_cast<unsigned long long>(totals.tokens),
              static_cast<unsigned long long>(totals.check));
  return 0;
}
