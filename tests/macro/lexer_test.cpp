// The macro lexer through its own interface: token kinds and texts under the initial and
// changed quote and comment characters.
#include <gtest/gtest.h>

#include <cstring>

#include "macro/macro_processor.h"
#include "test_support.h"

namespace asm180::test {
namespace {

using macro::MacroTokenKind;
using K = MacroTokenKind;

struct Tok {
  MacroTokenKind kind;
  std::string text;
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  os << static_cast<int>(t.kind) << ":\"";
  for (unsigned char c : t.text) {
    if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      os << buf;
    } else {
      os << c;
    }
  }
  return os << "\"";
}

// Builds the argument block of a built-in call from argument texts.
macro::ArgumentBlock* arguments(macro::MacroProcessor& mp, std::vector<std::string> texts) {
  macro::ArgumentBlock* block = mp.takeBlock();
  mp.reserve(block, 4097);
  uint16_t fill = 0;
  for (size_t n = 1; n <= 10; ++n) {
    if (n <= texts.size()) {
      std::memcpy(block->text.get() + fill, texts[n - 1].data(), texts[n - 1].size());
      block->descriptors[n] = {fill, static_cast<uint16_t>(texts[n - 1].size() + 1)};
      fill = static_cast<uint16_t>(fill + texts[n - 1].size());
      block->text[fill++] = macro::kEndMarker;
    } else {
      block->descriptors[n] = {fill, 0};
      block->text[fill] = macro::kEndMarker;
    }
  }
  return block;
}

// The tokens of `input`, read from a file in the current directory.
std::vector<Tok> readAll(macro::MacroProcessor& mp, const std::string& input) {
  writeFile("in.txt", input);
  mp.pushFile("in.txt", true);
  std::vector<Tok> result;
  macro::MacroToken token;
  for (int guard = 0; guard < 100000; ++guard) {
    mp.readToken(token);
    if (token.kind == K::EndOfInput) break;
    result.push_back(
        {token.kind, std::string(token.text.begin(), token.text.begin() + token.count)});
  }
  return result;
}

class MacroLexer : public ::testing::Test {
 protected:
  TempDir dir;
  ChangeDir cd{dir.path()};
  TestHost host;
  macro::MacroProcessor mp{host.host};

  MacroLexer() { mp.table.enterBuiltins(); }

  std::vector<Tok> tokens(const std::string& input) { return readAll(mp, input); }
};

TEST_F(MacroLexer, InitialClasses) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<Tok> expected;
  };
  const std::vector<Case> cases = {
      {"names and blanks",
       "abc  def",
       {{K::PlainName, "abc"}, {K::Blanks, "  "}, {K::PlainName, "def"}}},
      {"digits and full stops continue a name",
       "a.b1 1abc",
       {{K::PlainName, "a.b1"}, {K::Blanks, " "}, {K::Text, "1"}, {K::PlainName, "abc"}}},
      {"a built-in name is a call in any case", "Define", {{K::MacroCall, "Define"}}},
      {"one level of quotes comes off", "`a`b'c'", {{K::QuotedString, "a`b'c"}}},
      {"an empty quoted string", "`'x", {{K::QuotedString, ""}, {K::PlainName, "x"}}},
      {"a quoted string spans lines", "`a\nb'", {{K::QuotedString, "a\nb"}}},
      {"CR LF FF is one line end", "\r\n\f", {{K::LineEnd, "\r\n\f"}}},
      {"CR FF LF is one line end", "\r\f\n", {{K::LineEnd, "\r\f\n"}}},
      {"LF LF is two", "\n\n", {{K::LineEnd, "\n"}, {K::LineEnd, "\n"}}},
      {"CR CR is two", "\r\r", {{K::LineEnd, "\r"}, {K::LineEnd, "\r"}}},
      {"LF FF and FF LF are one each", "\n\f\f\n", {{K::LineEnd, "\n\f"}, {K::LineEnd, "\f\n"}}},
      {"a TAB starts a text run that takes blanks",
       "\t  x",
       {{K::Text, "\t  "}, {K::PlainName, "x"}}},
      {"a blank starts blanks that take tabs", " \t x", {{K::Blanks, " \t "}, {K::PlainName, "x"}}},
      {"a comment runs to the carriage return",
       "; define x\r\ny",
       {{K::Text, "; define x"}, {K::LineEnd, "\r\n"}, {K::PlainName, "y"}}},
      {"a comment also ends at a line feed",
       ";c\ny",
       {{K::Text, ";c"}, {K::LineEnd, "\n"}, {K::PlainName, "y"}}},
      {"parentheses and comma",
       "(,)",
       {{K::OpenParen, "("}, {K::Comma, ","}, {K::CloseParen, ")"}}},
      {"operators form one text run", "+-*/<>=$#", {{K::Text, "+-*/<>=$#"}}},
      {"the apostrophe stands alone at first",
       "a'b'+",
       {{K::PlainName, "a"}, {K::Text, "'"}, {K::PlainName, "b"}, {K::Text, "'"}, {K::Text, "+"}}},
      {"illegal characters become blanks",
       "\x01\x02 x\x7f",
       {{K::Text, " "}, {K::Text, "  "}, {K::PlainName, "x"}, {K::Text, "\x7f"}}},
      {"bytes above 127 are text",
       "\x80\xff\xe9t\xc3\xa9",
       {{K::Text, "\x80\xff\xe9"}, {K::PlainName, "t"}, {K::Text, "\xc3\xa9"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens(c.input), c.expected) << c.what;
  }
  EXPECT_EQ(host.console.out,
            "illegal character found in source--blank substitutedcolumn=    0\n"
            "illegal character found in source--blank substitutedcolumn=    0\n");
}

TEST_F(MacroLexer, LongNamesKeepTheirTextAndLookUpThirtyThreeCharacters) {
  std::string name40 = "Abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  mp.table.defineMacro("abcdefghijklmnopqrstuvwxyz0123456");
  writeFile("in.txt", name40);
  mp.pushFile("in.txt", true);
  macro::MacroToken token;
  mp.readToken(token);
  EXPECT_EQ(token.kind, K::MacroCall);
  EXPECT_EQ(std::string(token.text.begin(), token.text.begin() + token.count), name40);
  EXPECT_EQ(std::string(token.name.data(), token.nameLength), "abcdefghijklmnopqrstuvwxyz0123456");
}

TEST_F(MacroLexer, ChangedQuotesAndComments) {
  mp.finishBuiltin(macro::BuiltinChangequote, arguments(mp, {"[", "]"}));
  EXPECT_EQ(tokens("[a[b]c]`+'"), (std::vector<Tok>{{K::QuotedString, "a[b]c"}, {K::Text, "`+'"}}));

  mp.finishBuiltin(macro::BuiltinChangequote, arguments(mp, {"\"", "\""}));
  EXPECT_EQ(tokens("\"a\"[+]"), (std::vector<Tok>{{K::QuotedString, "a"}, {K::Text, "[+]"}}));

  mp.finishBuiltin(macro::BuiltinChangequote, arguments(mp, {}));
  EXPECT_EQ(tokens("`x'\"y\""),
            (std::vector<Tok>{
                {K::QuotedString, "x"}, {K::Text, "\""}, {K::PlainName, "y"}, {K::Text, "\""}}));

  mp.finishBuiltin(macro::BuiltinChangecom, arguments(mp, {"#"}));
  EXPECT_EQ(tokens("#x\r\n;y"),
            (std::vector<Tok>{
                {K::Text, "#x\r"}, {K::LineEnd, "\n"}, {K::Text, ";"}, {K::PlainName, "y"}}));

  mp.finishBuiltin(macro::BuiltinChangecom, arguments(mp, {"<", ">"}));
  EXPECT_EQ(
      tokens("<a\nb>c#"),
      (std::vector<Tok>{{K::Text, "<a\nb"}, {K::Text, ">"}, {K::PlainName, "c"}, {K::Text, "#"}}));

  mp.finishBuiltin(macro::BuiltinChangecom, arguments(mp, {}));
  EXPECT_EQ(
      tokens("<a;b"),
      (std::vector<Tok>{{K::Text, "<"}, {K::PlainName, "a"}, {K::Text, ";"}, {K::PlainName, "b"}}));

  // A comment end equal to its start ends the comment after its first character.
  mp.finishBuiltin(macro::BuiltinChangecom, arguments(mp, {"#", "#"}));
  EXPECT_EQ(tokens("#a#b"), (std::vector<Tok>{{K::Text, "#a"}, {K::Text, "#b"}}));
}

TEST_F(MacroLexer, UnterminatedStringAtTheEndOfInput) {
  EXPECT_EQ(tokens("x `abc"),
            (std::vector<Tok>{{K::PlainName, "x"}, {K::Blanks, " "}, {K::QuotedString, "abc"}}));
  EXPECT_EQ(host.console.out, "no end of string found or too long( > 4096 chars )column=    0\n");
}

TEST_F(MacroLexer, TokensLongerThan4095CharactersAreCutWithOneMessageEach) {
  // Every kind of token keeps its first 4095 characters and drops the rest with one message;
  // the token after it is read as ever. Two long tokens on one line are two messages.
  const std::string cut = "individual element or string too long( >4096 chars )column=    0\n";
  struct Case {
    const char* what;
    std::string input;
    std::vector<Tok> tokens;
    int messages;
  };
  const std::vector<Case> cases = {
      {"a text run",
       std::string(5000, '+') + "x",
       {{K::Text, std::string(4095, '+')}, {K::PlainName, "x"}},
       1},
      {"a name",
       std::string(5000, 'n') + " x",
       {{K::PlainName, std::string(4095, 'n')}, {K::Blanks, " "}, {K::PlainName, "x"}},
       1},
      {"blanks",
       std::string(5000, ' ') + "x",
       {{K::Blanks, std::string(4095, ' ')}, {K::PlainName, "x"}},
       1},
      {"a quoted string",
       "`" + std::string(5000, 'q') + "'x",
       {{K::QuotedString, std::string(4095, 'q')}, {K::PlainName, "x"}},
       1},
      {"a comment",
       "; " + std::string(5000, 'c') + "\nx",
       {{K::Text, "; " + std::string(4093, 'c')}, {K::LineEnd, "\n"}, {K::PlainName, "x"}},
       1},
      {"two text runs",
       std::string(5000, '+') + "x" + std::string(4096, '-'),
       {{K::Text, std::string(4095, '+')}, {K::PlainName, "x"}, {K::Text, std::string(4095, '-')}},
       2},
  };
  for (const Case& c : cases) {
    TestHost caseHost;
    macro::MacroProcessor processor{caseHost.host};
    processor.table.enterBuiltins();
    EXPECT_EQ(readAll(processor, c.input), c.tokens) << c.what;
    std::string expected;
    for (int i = 0; i < c.messages; ++i) expected += cut;
    EXPECT_EQ(caseHost.console.out, expected) << c.what;
  }
}

}  // namespace
}  // namespace asm180::test
