// The same programs written differently must assemble to the same memory image: with CR LF
// line ends, with tabs for the blanks between fields, and in lower case outside strings and
// character constants.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "program_build.h"

namespace asm180::test::emu {
namespace {

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Runs of two or more blanks become one tab.
std::string tabs(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      out += '\t';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Lower case everywhere but inside "..." and '...' (escapes respected) and comments.
std::string lower(const std::string& text) {
  std::string out;
  char quote = 0;
  bool comment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') quote = 0, comment = false;
    if (quote != 0) {
      if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        out += c;
        c = text[++i];
      } else if (c == quote) {
        quote = 0;
      }
    } else if (!comment) {
      bool afterLetter = !out.empty() && std::isalpha(static_cast<unsigned char>(out.back()));
      // H'1F, B'101 and AF' hold an apostrophe that starts no character constant.
      if (c == '"' || (c == '\'' && !afterLetter)) quote = c;
      else if (c == ';') comment = true;
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    out += c;
  }
  return out;
}

struct Variant {
  const char* name;
  std::string (*transform)(const std::string&);
};

TEST(SourceForms, CrLfTabsAndLowerCaseGiveTheSameImage) {
  const Variant variants[] = {{"CR LF", crlf}, {"tabs", tabs}, {"lower case", lower}};
  const std::vector<std::string> programs = {
      "hello.asm",   "crc16.asm",     "sort.asm",    "muldiv.asm",   "bcd.asm",
      "strings.asm", "dispatch.asm",  "records.asm", "branches.asm", "conditions.asm",
      "restarts.asm", "segments.asm", "tables.asm",  "constants.asm", "sieve.asm",
      "forward.asm", "directives.asm", "wrap.asm", "words.asm", "macros.asm", "big.asm", "nest.asm"};
  for (const auto& program : programs) {
    bool macros = program == "macros.asm" || program == "big.asm" || program == "nest.asm";
    for (const BuildMode& mode : {BuildMode{false, true}, BuildMode{true, macros}}) {
      Build plain = buildProgram(program, mode);
      ASSERT_EQ(plain.run.status, 0) << program << ": " << plain.describe();
      for (const Variant& v : variants) {
        Build other = buildProgram(program, mode, v.transform);
        EXPECT_EQ(other.run.status, 0) << program << " (" << v.name << "): " << other.describe();
        EXPECT_EQ(other.error, "") << program << " (" << v.name << ")";
        EXPECT_TRUE(other.image.memory == plain.image.memory &&
                    other.image.written == plain.image.written &&
                    other.image.start == plain.image.start)
            << program << " (" << v.name << ", " << mode.name() << ") assembles differently";
      }
    }
  }
}

}  // namespace
}  // namespace asm180::test::emu
