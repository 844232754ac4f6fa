// The line map through its own interface: line indexes, pieces, chains and files.
#include "linemap/line_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace asm180::linemap {
namespace {

std::vector<LineColumn> placesOf(const std::string& text, size_t chunk) {
  LineIndex index;
  for (size_t k = 0; k < text.size(); k += chunk)
    index.add(reinterpret_cast<const uint8_t*>(text.data()) + k, std::min(chunk, text.size() - k));
  std::vector<LineColumn> places;
  for (size_t k = 0; k <= text.size(); ++k) places.push_back(index.at(k));
  return places;
}

TEST(LineIndex, LinesEndAsTheAssemblerReadsThem) {
  struct Case {
    std::string text;
    std::vector<uint32_t> lineOfEachByte;  // and of the end
  } cases[] = {
      {"ab\ncd", {1, 1, 1, 2, 2, 2}},
      {"a\r\nb", {1, 1, 1, 2, 2}},
      {"a\rb", {1, 1, 2, 2}},
      {"\n\n", {1, 2, 3}},               // LF LF is two line ends
      {"\r\r", {1, 2, 3}},               // and so is CR CR
      {"a\r\n\fb", {1, 1, 1, 1, 2, 2}},  // CR LF FF is one
      {"a\r\f\nb", {1, 1, 1, 1, 2, 2}},  // and CR FF LF
      {"a\n\fb", {1, 1, 1, 2, 2}},       // LF FF
      {"a\f\nb", {1, 1, 1, 2, 2}},       // FF LF
      {"a\n\rb", {1, 1, 2, 3, 3}},       // LF CR is two
      {"a\f\fb", {1, 1, 2, 3, 3}},
      {"a\vb", {1, 1, 1, 1}},  // a vertical tab ends no line
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{64}}) {
      std::vector<LineColumn> places = placesOf(c.text, chunk);
      std::vector<uint32_t> lines;
      for (const LineColumn& p : places) lines.push_back(p.line);
      EXPECT_EQ(lines, c.lineOfEachByte) << testing::PrintToString(c.text) << " chunk " << chunk;
    }
  }
  // Columns count bytes from the line's start; a tab is one.
  std::vector<LineColumn> places = placesOf("a\tb\r\ncd", 64);
  EXPECT_EQ(places[2], (LineColumn{1, 3}));
  EXPECT_EQ(places[3], (LineColumn{1, 4}));  // the CR
  EXPECT_EQ(places[6], (LineColumn{2, 2}));
}

TEST(LineIndex, AnyWayOfCuttingTheTextGivesTheSameLines) {
  std::mt19937 random(7);
  const char alphabet[] = {'a', ' ', '\n', '\r', '\f', '\t'};
  for (int round = 0; round < 50; ++round) {
    std::string text;
    for (int k = 0; k < 300; ++k) text += alphabet[random() % sizeof alphabet];
    EXPECT_EQ(placesOf(text, 1), placesOf(text, text.size())) << round;
    EXPECT_EQ(placesOf(text, 7), placesOf(text, text.size())) << round;
  }
}

// Long lines, so that the index passes over their bytes sixteen at a time, asked about in any
// order: each answer is that of a byte-by-byte reading of the rule.
TEST(LineIndex, LongLinesAskedInAnyOrderGiveTheLinesOfTheRule) {
  std::mt19937 random(11);
  const char ends[] = {'\n', '\r', '\f'};
  for (int round = 0; round < 20; ++round) {
    std::string text;
    while (text.size() < 4000) {
      text.append(random() % 60, 'x');
      for (size_t n = random() % 3; n > 0; --n) text += ends[random() % 3];
    }
    // The rule, a byte at a time: a byte that no line end takes in starts one of its own.
    std::vector<uint64_t> starts{0};
    host::LineEnd form = host::LineEnd::None;
    for (size_t k = 0; k < text.size(); ++k) {
      const auto c = static_cast<uint8_t>(text[k]);
      const host::LineEnd longer =
          form == host::LineEnd::None ? host::LineEnd::None : host::extendLineEnd(form, c);
      if (longer != host::LineEnd::None) {
        starts.back() = k + 1;
        form = longer;
      } else {
        form = host::extendLineEnd(host::LineEnd::None, c);
        if (form != host::LineEnd::None) starts.push_back(k + 1);
      }
    }
    LineIndex index;
    for (size_t k = 0; k < text.size(); k += 1000)
      index.add(reinterpret_cast<const uint8_t*>(text.data()) + k,
                std::min<size_t>(1000, text.size() - k));
    ASSERT_EQ(index.lineCount(), starts.size()) << round;
    for (int q = 0; q < 2000; ++q) {
      const uint64_t offset = q % 3 == 0 ? q : random() % (text.size() + 1);
      const auto line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                            starts.begin());
      ASSERT_EQ(index.at(offset),
                (LineColumn{static_cast<uint32_t>(line),
                            static_cast<uint32_t>(offset - starts[line - 1] + 1)}))
          << "round " << round << " offset " << offset;
    }
  }
}

// A map over files written in a fresh directory.
class LineMapTest : public testing::Test {
 protected:
  LineMapTest() : cd_(dir_.path()) {}
  void write(const std::string& name, const std::string& text) { test::writeFile(name, text); }
  test::TempDir dir_;
  test::ChangeDir cd_;
  test::TestHost host_;
  LineMap map_{&host_.fs};
};

TEST_F(LineMapTest, CopiedTextKeepsItsPlacesAndProducedTextStandsAtTheCall) {
  // Source "ab X cd\nef\n", where X expands to "1\n2"; the output is "ab 1\n2 cd\nef\n".
  write("src.asm", "ab X cd\nef\n");
  write("out.mac", "ab 1\n2 cd\nef\n");
  const uint32_t src = map_.addInclusion("src.asm", Place{});
  const uint32_t x = map_.addDefinition("X", Place{src, 0});
  const uint32_t chain = map_.extendChain(0, x);
  map_.setOutput("out.mac");
  map_.addCopied(0, Place{src, 0});
  map_.addProduced(3, Origin{Place{src, 3}, chain});
  map_.addCopied(6, Place{src, 4});
  struct Case {
    uint32_t line, column;
    LineColumn at;
    bool produced;
  } cases[] = {
      {1, 1, {1, 1}, false},
      {1, 3, {1, 3}, false},
      {1, 4, {1, 4}, true},
      {2, 1, {1, 4}, true},
      {2, 2, {1, 5}, false},
      {2, 4, {1, 7}, false},
      {3, 2, {2, 2}, false},
      // Without a column: the line as a whole, where it begins.
      {2, 0, {1, 0}, true},
      {3, 0, {2, 0}, false},
      // A column past the line's end stays on the line: the assembler points at line ends.
      {2, 40, {1, 8}, false},
  };
  for (const Case& c : cases) {
    Location where = map_.locate(c.line, c.column);
    EXPECT_EQ(where.produced, c.produced) << c.line << ":" << c.column;
    EXPECT_EQ(map_.lineColumn(where.origin.place, c.column != 0), c.at)
        << c.line << ":" << c.column;
    EXPECT_EQ(where.origin.chain, c.produced ? chain : 0u);
  }
}

TEST_F(LineMapTest, AHintGivesWhatTheSearchGivesInAnyOrderOfAsking) {
  // Forty lines "wxyz", each of four pieces: copied, produced, copied, and a piece of its own
  // for the line end; asked in the order of the output, backwards and by jumps.
  std::string source, output;
  for (int k = 0; k < 40; ++k) {
    source += "wXz\n";
    output += "wxyz\n";
  }
  write("src.asm", source);
  write("out.mac", output);
  const uint32_t src = map_.addInclusion("src.asm", Place{});
  const uint32_t chain = map_.extendChain(0, map_.addDefinition("X", Place{src, 0}));
  map_.setOutput("out.mac");
  for (uint64_t k = 0; k < 40; ++k) {
    map_.addCopied(5 * k, Place{src, 4 * k});
    map_.addProduced(5 * k + 1, Origin{Place{src, 4 * k + 1}, chain});
    map_.addCopied(5 * k + 3, Place{src, 4 * k + 2});
    map_.addCopied(5 * k + 4, Place{src, 4 * k + 3});
  }
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  for (uint32_t line = 1; line <= 40; ++line)
    for (uint32_t column = 0; column <= 6; ++column) asked.emplace_back(line, column);
  std::vector<std::pair<uint32_t, uint32_t>> backwards(asked.rbegin(), asked.rend());
  std::vector<std::pair<uint32_t, uint32_t>> jumps;
  for (size_t k = 0; k < asked.size(); ++k) jumps.push_back(asked[(k * 37) % asked.size()]);
  for (const auto& order : {asked, backwards, jumps}) {
    LineMap::LocateHint hint;
    for (auto [line, column] : order) {
      const Location searched = map_.locate(line, column);
      const Location hinted = map_.locate(line, column, &hint);
      EXPECT_EQ(hinted.produced, searched.produced) << line << ":" << column;
      EXPECT_EQ(hinted.origin.place.offset, searched.origin.place.offset) << line << ":" << column;
      EXPECT_EQ(hinted.origin.chain, searched.origin.chain) << line << ":" << column;
      EXPECT_EQ(hinted.copiedLength, searched.copiedLength) << line << ":" << column;
    }
  }
}

TEST_F(LineMapTest, WithoutTheMacroPhaseTheMapIsTheIdentity) {
  write("prog.asm", "one\r\ntwo\rthree\n");
  map_.setIdentity("prog.asm");
  EXPECT_EQ(map_.openedFiles(), std::vector<std::string>{"prog.asm"});
  for (auto [line, column] : {std::pair{1u, 2u}, {2u, 3u}, {3u, 5u}}) {
    Location where = map_.locate(line, column);
    EXPECT_FALSE(where.produced);
    EXPECT_EQ(map_.fileName(where.origin.place.inclusion), "prog.asm");
    EXPECT_EQ(map_.lineColumn(where.origin.place), (LineColumn{line, column}));
  }
}

TEST_F(LineMapTest, AnOutputLineIsItsTextAsTheAssemblerReadsIt) {
  EXPECT_EQ(map_.outputLine(1), "");  // no output yet
  const std::string longLine(LineMap::kLineTextMax + 10, 'x');
  write("out.mac", "one\r\ntwo\rthree\n\n" + longLine + "\nlast\x1a;after the end\n");
  map_.setOutput("out.mac");
  struct Case {
    uint32_t line;
    std::string text;
  } cases[] = {
      {1, "one"}, {2, "two"}, {3, "three"}, {4, ""},
      {5, longLine.substr(0, LineMap::kLineTextMax)},
      {6, "last"}, {7, ""}, {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(map_.outputLine(c.line), c.text) << c.line;
}

TEST_F(LineMapTest, AColumnPastTheLastLineWithoutALineEndStandsAtTheEndOfTheText) {
  // A line that ends keeps the column at its line end; the last one has the end of the text
  // where its line end would be, read directly or through a macro output that adds its end
  // mark after it.
  write("prog.asm", "ab\ncd");
  write("out.mac", "ab\ncd\x1A");
  for (bool macroPhase : {false, true}) {
    LineMap map(&host_.fs);
    if (macroPhase) {
      const uint32_t src = map.addInclusion("prog.asm", Place{});
      map.setOutput("out.mac");
      map.addCopied(0, Place{src, 0});
    } else {
      map.setIdentity("prog.asm");
    }
    for (auto [line, column, at] :
         {std::tuple{1u, 3u, 3u}, {1u, 9u, 3u}, {2u, 3u, 3u}, {2u, 9u, 3u}}) {
      Location where = map.locate(line, column);
      EXPECT_EQ(map.lineColumn(where.origin.place), (LineColumn{line, at}))
          << line << ":" << column << (macroPhase ? " through the macro output" : "");
    }
  }
}

TEST_F(LineMapTest, ChainsAreSharedAndListTheOutermostFirst) {
  const uint32_t a = map_.addDefinition("A", Place{});
  const uint32_t b = map_.addDefinition("B", Place{});
  const uint32_t ab = map_.extendChain(map_.extendChain(0, a), b);
  EXPECT_EQ(map_.extendChain(map_.extendChain(0, a), b), ab);
  EXPECT_NE(map_.extendChain(map_.extendChain(0, b), a), ab);
  EXPECT_EQ(map_.chainDefinitions(ab), (std::vector<uint32_t>{a, b}));
  EXPECT_EQ(map_.chainDefinitions(0), std::vector<uint32_t>{});
  EXPECT_EQ(map_.definitionName(b), "B");
  // No definition (a built-in) leaves the chain as it is.
  EXPECT_EQ(map_.extendChain(ab, 0), ab);
}

TEST_F(LineMapTest, AMacroThatCallsItselfKeepsAChainOfBoundedDepth) {
  const uint32_t loop = map_.addDefinition("LOOP", Place{});
  uint32_t chain = 0;
  for (int level = 0; level < 100000; ++level) chain = map_.extendChain(chain, loop);
  EXPECT_EQ(map_.chainDefinitions(chain).size(), LineMap::kChainDepthMax);
  EXPECT_EQ(map_.extendChain(chain, loop), chain);
}

TEST_F(LineMapTest, FilesAreListedOnceInTheOrderTheyWereFirstOpened) {
  const uint32_t main = map_.addInclusion("prog.asm", Place{});
  const uint32_t missing = map_.addInclusion("none.inc", Place{main, 5});
  const uint32_t b = map_.addInclusion("b.inc", Place{main, 9});
  const uint32_t a = map_.addInclusion("a.inc", Place{b, 1});
  const uint32_t again = map_.addInclusion("b.inc", Place{a, 2});
  for (uint32_t inclusion : {main, a, b, again}) map_.fileOpened(inclusion);
  EXPECT_EQ(map_.openedFiles(), (std::vector<std::string>{"prog.asm", "a.inc", "b.inc"}));
  EXPECT_EQ(map_.fileName(missing), "none.inc");
  EXPECT_EQ(map_.includedFrom(again), (Place{a, 2}));
  EXPECT_EQ(map_.fileName(kNowhere), "");
}

TEST_F(LineMapTest, APieceThatGivesWayBeforeItsFirstByteIsReplaced) {
  write("src.asm", "abc\n");
  write("out.mac", "abc\n");
  const uint32_t src = map_.addInclusion("src.asm", Place{});
  map_.setOutput("out.mac");
  map_.addProduced(0, Origin{Place{src, 2}, 0});
  map_.addCopied(0, Place{src, 0});
  EXPECT_EQ(map_.pieceCount(), 1u);
  EXPECT_FALSE(map_.locate(1, 2).produced);
}

TEST_F(LineMapTest, OffsetsBeyondFourGigabytesAndManyInclusionsStayExact) {
  write("out.mac", "x\n");
  map_.setOutput("out.mac");
  const uint64_t far = uint64_t{5} << 32;
  map_.addCopied(0, Place{70000, far});
  Location where = map_.locate(1, 2);
  EXPECT_EQ(where.origin.place, (Place{70000, far + 1}));
}

TEST_F(LineMapTest, AFileThatCannotBeReadGivesNoLine) {
  const uint32_t gone = map_.addInclusion("gone.asm", Place{});
  EXPECT_EQ(map_.lineColumn(Place{gone, 3}), (LineColumn{}));
  // Nor does a map without pieces or without its output.
  EXPECT_EQ(map_.locate(1, 1).origin.place.inclusion, kNowhere);
}

}  // namespace
}  // namespace asm180::linemap
