// The names and positions of the protocol: file URIs and the paths they name, and the
// positions of a text counted as the editor and the assembler count them.
#include "lsp/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace asm180::lsp {
namespace {

TEST(Paths, AreLexicallyNormalWithSlashes) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/a/./b/../c", "/a/c"}, {"/a/b/", "/a/b"}, {"a/../../b", "../b"}, {"/../x", "/x"},
      {"c:/x/../y", "c:/y"},   {"c:/", "c:/"},    {"", "."},             {"./", "."},
      {"//server/share/../x", "//server/x"},
      // A name of bytes beyond ASCII stays as it is.
      {"/caf\xC3\xA9/\xE9.inc", "/caf\xC3\xA9/\xE9.inc"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalPath(c.path), c.normal) << c.path;
  EXPECT_EQ(joinPath("/root", "lib/../x.inc"), "/root/x.inc");
  EXPECT_EQ(joinPath("/root", "/abs/x.inc"), "/abs/x.inc");
}

TEST(Paths, OfFileUrisAndBack) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/a%20b/x.asm", "/home/a b/x.asm"},
      {"file:///c%3A/Users/x.asm", "c:/Users/x.asm"},
      {"FILE://localhost/x.asm", "/x.asm"},
      {"file://elsewhere/x.asm", std::nullopt},
      {"untitled:Untitled-1", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a/b.asm?query#part", "/a/b.asm"},
  };
  for (const Case& c : cases) EXPECT_EQ(pathOfUri(c.uri), c.path) << c.uri;
  EXPECT_EQ(uriOfPath("/a b/caf\xC3\xA9.asm"), "file:///a%20b/caf%C3%A9.asm");
  EXPECT_EQ(uriOfPath("c:/x.asm"), "file:///c%3A/x.asm");
  EXPECT_EQ(pathOfUri(uriOfPath("/odd #%?/x")), "/odd #%?/x");
}

TEST(TextPositions, CountLinesAndCharactersAsEachSideDoes) {
  // A form feed ends a line for the assembler, not for the editor; CR alone ends one for both.
  const Text text("ab\r\ncd\f\ne\xC3\xA9\xF0\x9F\x98\x80x\rlast");
  EXPECT_EQ(text.offsetAt(Position{1, 1}, Encoding::Utf16), 5u);
  // e and é are a unit each; the emoji's two units are not split.
  EXPECT_EQ(text.offsetAt(Position{2, 3}, Encoding::Utf16), 11u);
  EXPECT_EQ(text.positionAt(15, Encoding::Utf16), (Position{2, 4}));
  EXPECT_EQ(text.positionAt(15, Encoding::Utf8), (Position{2, 7}));
  EXPECT_EQ(text.offsetAt(Position{3, 2}, Encoding::Utf8), 19u);
  // Past the end of a line is its end; past the last line, the end.
  EXPECT_EQ(text.offsetAt(Position{0, 99}, Encoding::Utf16), 2u);
  EXPECT_EQ(text.offsetAt(Position{9, 0}, Encoding::Utf16), text.bytes().size());
  // The assembler's lines: the form feed and LF after "cd" are one line end.
  EXPECT_EQ(text.lineColumnAt(8), (linemap::LineColumn{3, 1}));
  EXPECT_EQ(text.offsetOfLineColumn(3, 2), 9u);
}

}  // namespace
}  // namespace asm180::lsp
