// Expansion of user macros and the built-ins: input text in, exact output bytes out.
#include <gtest/gtest.h>

#include "macro_run.h"

namespace asm180::test {
namespace {

struct ExpansionCase {
  const char* what;
  std::string input;
  std::string output;
};

void checkAll(const std::vector<ExpansionCase>& cases) {
  for (const auto& c : cases) {
    MacroRun run;
    try {
      run = runMacro(c.input);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
      continue;
    }
    EXPECT_EQ(run.output, c.output) << c.what << "\ninput: " << c.input;
    EXPECT_TRUE(run.endsWith26) << c.what;
  }
}

TEST(MacroExpansion, CallsAndArguments) {
  checkAll({
      {"plain text passes unchanged", "\tld a,(ix+5) ; load\r\n\r\n",
       "\tld a,(ix+5) ; load\r\n\r\n"},
      {"a blank before the parenthesis: no arguments", "define(foo,X)foo (a)\n", "X (a)\n"},
      {"foo() has one empty argument, foo none", "define(n,$#)n() n\n", "1 0\n"},
      {"a trailing comma adds an empty argument", "define(n,$#)n(a,) n(a,,)\n", "2 3\n"},
      {"nested parentheses stay in one argument", "define(f,[$1][$2])f((a,b),c)\n", "[(a,b)][c]\n"},
      {"leading blanks and line ends skipped, trailing blanks kept",
       "define(f,<$1|$2>)f( a ,\n  b )\n", "<a |b >\n"},
      {"a quoted comma does not separate", "define(f,<$1>)f(`a,b')\n", "<a,b>\n"},
      {"twelve arguments: $1..$9, $# is 9, $* lists nine",
       "define(m,`$1$9:$#:$*')m(1,2,3,4,5,6,7,8,9,10,11,12)\n", "19:9:1,2,3,4,5,6,7,8,9\n"},
      {"$0 is the name in lower case", "define(Foo,`<`$0'>')FOO fOo\n", "<foo> <foo>\n"},
      {"absent and empty arguments give nothing", "define(f,<$3|$2>)f(a,)\n", "<|>\n"},
      {"$@ quotes each argument, rereading removes the quotes", "define(f,<$@>)f(a,b)\n",
       "<a,b>\n"},
      {"$@ keeps an argument from expanding on reread", "define(x,hit)define(f,<$@|$*>)f(`x')\n",
       "<x|hit>\n"},
      {"$* and $@ with no arguments keep the next character", "define(f,<$*><$@>)f\n", "<><>\n"},
      {"the prefix is ordinary outside bodies and before other characters", "$1 define(f,$x$)f\n",
       "$1 $x$\n"},
      {"calls inside arguments expand first, each level on its own", "define(f,<$1>)f(f(f(x)))\n",
       "<<<x>>>\n"},
      {"define inside an argument takes effect at once", "define(f,<$1>)f(define(g,gee)x)g\n",
       "<x>gee\n"},
      {"results are rescanned", "define(a,b)define(c,`a')c\n", "b\n"},
      {"a body ending in a name calls that macro", "define(b,bee)define(a,`x b')a(1)\n", "x bee\n"},
      {"end of input inside an argument list still expands", "define(f,<$1>)f(abc", "<abc>"},
      {"a comment in a body: names stay, references are replaced", "define(f,`;f $1')f(x)\n",
       ";f x\n"},
      {"comments pass through unexpanded", "define(a,hit)a ;a\na\n", "hit ;a\nhit\n"},
      {"a line-form macro takes its arguments to the line end",
       "macro(NAME,<$1|$2>)\nNAME x, y\nnext\n", "\n<x|y>\r\nnext\n"},
      {"macro written with a blank, and a bare line-form call", "macro NAME,<$#>\nNAME\nNAME(a)\n",
       "<1>\r\n<1>\r\n\n"},
      {"a line-form call at a line end does not take the next line",
       "macro NAME,[$1]\nNAME\nnext\n", "[]\r\nnext\n"},
      {"a body stored as a quoted string spans lines", "define(two,`a\nb')two two\n",
       "a\nb a\nb\n"},
      {"redefining a macro inside its own expansion keeps the text being read",
       "define(f,`define(`f',new)old')f f\n", "old new\n"},
  });
}

TEST(MacroExpansion, BuiltinsThatComputeText) {
  checkAll({
      {"iner and deer", "iner(41) deer(0) iner(32767) iner iner($FF) deer(-32768)\n",
       "42 -1 -32768 1 256 32767\n"},
      {"argument to integer: blanks, signs, hex, junk and overflow",
       "iner( 5 ) iner(+7) iner(-$10) iner($ff) iner(12a) iner(2147483647) iner(2147483648) "
       "iner($FFFFFFFF) iner($100000000) iner(-) iner($)\n",
       "6 8 -15 256 1 0 1 0 1 1 1\n"},
      {"only the first twenty characters count",
       "iner(000000000000000000001) iner(00000000000000000001)\n", "1 2\n"},
      {"len", "len() len(abc) len len(`a,b')\n", "0 3 -1 3\n"},
      {"index", "index(abcabc,ca) index(abc,x) index(abc,) index(abc,abc) index(ab,abc)\n",
       "2 -1 3 0 -1\n"},
      {"substr",
       "substr(abcdef,2)|substr(abcdef,2,3)|substr(abcdef,1,-1)|substr(abc,4)|"
       "substr(abc,-1)|substr(abc,1,10)|substr(abc,3)|substr(abc,1,)\n",
       "cdef|cde|bcdef|||bc||\n"},
      {"shift quotes the rest, rereading removes the quotes", "shift(a,b,c)|shift(a)|shift\n",
       "b,c||\n"},
      {"shift keeps the rest from expanding on reread", "define(x,hit)shift(a,`x',x)\n", "x,hit\n"},
      {"ifdef", "define(x,1)ifdef(`x',yes,no) ifdef(y,yes,no) ifdef(,yes,no) ifdef(`X ',yes)\n",
       "yes no no yes\n"},
      {"ifelse chooses along the chain of pairs",
       "ifelse(a,b,1,c,c,2,3) ifelse(a,b,1,c,d,2,3) ifelse(a,a,1,2) ifelse(a,b,1,2)\n",
       "2 3 1 2\n"},
      {"ifelse without a result produces nothing",
       "<ifelse(a,b,1)|ifelse(a,a)|ifelse(a,b)|ifelse(a,b,1,c,d)>\n", "<|||>\n"},
      {"a result read back joins a name that follows it",
       "ifelse(a,a,x)len(abc) ifelse(a,a,x) len(abc)\n", "xlen(abc) x 3\n"},
      {"ifelse compares with case", "ifelse(a,A,same,differ)\n", "differ\n"},
      {"ifelse without parentheses disappears", "ifelse (a)\n", " (a)\n"},
      {"ifelse expands the arguments it drops", "ifelse(a,a,x,y,define(z,zed)) z\n", "x zed\n"},
      {"a counting loop", "define(loop,`ifelse($1,3,,`$1 loop(iner($1))')')loop(0)\n", "0 1 2 \n"},
  });
}

TEST(MacroExpansion, BuiltinsThatDefine) {
  checkAll({
      {"names fold to lower case", "define(FOO,x)foo Foo FOO\n", "x x x\n"},
      {"trailing blanks of a name are cut", "define(`foo  ',x)foo\n", "x\n"},
      {"a long name is stored as its first 33 characters",
       "define(abcdefghijklmnopqrstuvwxyz0123456789,L)abcdefghijklmnopqrstuvwxyz0123456XYZ\n",
       "L\n"},
      {"define without a body, and without a name", "define(a)<a>define(,x)define\n", "<>\n"},
      {"pushdef twice, popdef three times, define again",
       "define(x,1)pushdef(`x',2)pushdef(`x',3)x popdef(`x')x popdef(`x')x popdef(`x')x "
       "define(`x',4)x\n",
       "3 2 1 x 4\n"},
      {"undefine drops the whole stack",
       "define(x,1)pushdef(`x',2)pushdef(`x',3)undefine(`x')x popdef(`x')x\n", "x x\n"},
      {"define replaces only the top definition",
       "define(x,1)pushdef(`x',2)define(`x',3)x popdef(`x')x\n", "3 1\n"},
      {"built-ins can be hidden and brought back",
       "pushdef(`define',D)define popdef(`define')define(q,ok)q\n", "D ok\n"},
      {"after undefine a built-in name is plain text", "undefine(`define')define(a,b)a\n",
       "define(a,b)a\n"},
      {"dumpdef writes the body as comment lines", "define(foo,`a\nb')dumpdef(`foo')x\n",
       ";foo:\r\n;a\n;bx\n"},
      {"dumpdef of a built-in and of an unknown name", "dumpdef(`len')|dumpdef(nothing)|dumpdef\n",
       ";len:\r\n;<built-in>||\n"},
  });
}

TEST(MacroExpansion, BuiltinsThatChangeTheLexer) {
  checkAll({
      {"changequote to brackets", "changequote([,])[a,`b']\n", "a,`b'\n"},
      {"changequote alone or with one argument restores",
       "changequote([,])changequote`x' "
       "changequote(`[')`y'\n",
       "x y\n"},
      {"changequote with an empty argument restores", "changequote([,])changequote(,)`x'\n", "x\n"},
      {"the same character for both quotes cannot nest", "changequote(\",\")\"a\"b\"\n", "ab\n"},
      {"the apostrophe continues a text run after the first changequote",
       "changequote(<,>)x'y'+'\n", "x'y'+'\n"},
      {"the new quotes hold all along the text after them",
       "changequote([,])define(m,hit)x [m] m\n[m]+<[m]>\n", "x m hit\nm+<m>\n"},
      {"quotes that can stand inside text hold there too",
       "define(m,hit)changequote(<,>)x+<m>+m\n", "x+m+hit\n"},
      {"changecom alone turns comments off", "define(m,hit)changecom;m\n", ";hit\n"},
      {"the new comment character holds all along the text after it",
       "define(m,hit)changecom(#)x m #m\nm\n", "x hit #m\nhit\n"},
      {"changecom(#) comments run to the line feed", "define(m,hit)changecom(#)#m\rm\nm;m\n",
       "#m\rm\nhit;hit\n"},
      {"changecom with a comment end", "define(m,hit)changecom(<,>)<m>m\n", "<m>hit\n"},
      {"changemacroprefix affects bodies defined before and after",
       "define(f,<%1$1>)changemacroprefix(%)f(a)define(g,<%1$1>)g(b)\n", "<a$1><b$1>\n"},
      {"changemacroprefix alone restores the dollar sign",
       "changemacroprefix(%)changemacroprefix define(g,<%1$1>)g(b)\n", " <%1b>\n"},
      {"dnl drops the rest of the line with its line end", "a dnl comment\nb\n", "a b\n"},
      {"dnl on the last line drops the rest of the input", "a dnl(x) rest", "a "},
      {"traceon and traceoff only disappear", "traceon(x)traceoff\n", "(x)\n"},
  });
}

TEST(MacroExpansion, MessagesOnTheConsoleAndInTheOutput) {
  MacroRun run = runMacro("  eval(1+2)\nifelse(a)\n");
  EXPECT_EQ(run.console,
            "reserved macro name-not implementedcolumn=    3\n"
            "improper amount of parameters in built-incolumn=    1\n");
  EXPECT_EQ(run.output,
            "  eval(1+2)\r\n  ^reserved macro name-not implemented\n"
            "\r\n^improper amount of parameters in built-in\n");
  EXPECT_TRUE(run.result.messagesReported);
  EXPECT_FALSE(run.result.exitRequested);

  run = runMacro("define(f,<$1>)f(abc");
  EXPECT_EQ(run.console, "right parenthesis expectedcolumn=    1\n");
  EXPECT_EQ(run.output, "<abc>");

  run = runMacro("index(abc) index\n");
  EXPECT_EQ(run.output,
            "-1 -1\r\n^improper amount of parameters in built-in\r\n"
            "   ^improper amount of parameters in built-in\n");

  run = runMacro("plain\n");
  EXPECT_FALSE(run.result.messagesReported);
}

TEST(MacroExpansion, ArgumentsPastTheSecondOfADefineAreReported) {
  // The usual cause: an apostrophe in the body closes its quote early, and a comma after it
  // starts a third argument. The definition keeps its first two; the call says it dropped
  // the rest, naming the built-in, at the column where it stands.
  const std::string excess = "more than two parameters in built-in ";
  struct Case {
    const char* what;
    std::string input;
    std::string output;
    std::string console;
  } cases[] = {
      {"a quote closed early by AF'", "define(`swap',`ex af,af'\n ld a,b\n ex af,af'')\nswap\n",
       "\r\n^" + excess + "define--rest ignored\nex af,af\n ld a\n",
       excess + "define--rest ignoredcolumn=    1\n"},
      {"pushdef, away from the line start", "  pushdef(a,b,c,d)a\n",
       "  b\r\n  ^" + excess + "pushdef--rest ignored\n",
       excess + "pushdef--rest ignoredcolumn=    3\n"},
      {"macro", "macro(m,x,y)\nm\n", "\r\n^" + excess + "macro--rest ignored\nx\r\n",
       excess + "macro--rest ignoredcolumn=    1\n"},
      {"a third argument that is empty", "define(a,b,)a\n",
       "b\r\n^" + excess + "define--rest ignored\n", excess + "define--rest ignoredcolumn=    1\n"},
      {"two arguments, one, none", "define(a,b)define(c)define a<c>\n", " b<>\n", ""},
  };
  for (const Case& c : cases) {
    MacroRun run = runMacro(c.input);
    EXPECT_EQ(run.output, c.output) << c.what;
    EXPECT_EQ(run.console, c.console) << c.what;
    EXPECT_EQ(run.result.messagesReported, !c.console.empty()) << c.what;
  }
}

TEST(MacroExpansion, ArgumentsTooLongForTheirBlockAreOneMessagePerCall) {
  const std::string line = "individual element or string too long( >4096 chars )column=    1\n";
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "ab ";
  // The call goes ahead with the tokens that fitted: 1365 words fill the 4095 positions.
  MacroRun run = runMacro("define(f,<$1>)f(" + words + ")\n");
  EXPECT_EQ(run.console, line);
  std::string fitted;
  for (int i = 0; i < 1365; ++i) fitted += "ab ";
  EXPECT_EQ(run.output,
            "<" + fitted + ">\r\n^individual element or string too long( >4096 chars )\n");

  // A token cut by the lexer, then too long for the room left: its own message says it.
  run = runMacro("define(f,<$1>)f(x" + std::string(5000, '+') + ")\n");
  EXPECT_EQ(run.console, "individual element or string too long( >4096 chars )column=    0\n");
  EXPECT_EQ(run.output, "<x>\r\n^individual element or string too long( >4096 chars )\n");
}

TEST(MacroExpansion, BuiltinsNotImplementedPassTheirNameAsSpelled) {
  MacroRun run = runMacro(
      "define(x,hit)Eval(1+x) syscmd(ls) defn divert(1) divnum maketemp(q) macrowrap translit "
      "undivert\n");
  std::string note = "^reserved macro name-not implemented";
  std::string expected =
      "Eval(1+hit) syscmd(ls) defn divert(1) divnum maketemp(q) macrowrap translit undivert";
  std::string console;
  for (size_t column : {1, 13, 24, 29, 39, 46, 58, 68, 77}) {
    expected += "\r\n" + std::string(column - 1, ' ') + note;
    char line[80];
    std::snprintf(line, sizeof line, "reserved macro name-not implementedcolumn=%5zu\n", column);
    console += line;
  }
  EXPECT_EQ(run.output, expected + "\n");
  EXPECT_EQ(run.console, console);
}

TEST(MacroExpansion, ErrprintWritesToTheConsoleOnly) {
  MacroRun run = runMacro("errprint(a,b,,c)x\n");
  EXPECT_EQ(run.console, "abc");
  EXPECT_EQ(run.output, "x\n");
  EXPECT_FALSE(run.result.messagesReported);
}

TEST(MacroExpansion, SyscmdRunsNothing) {
  MacroRun run = runMacro("syscmd(touch created_by_syscmd)\n");
  EXPECT_EQ(run.output,
            "syscmd(touch created_by_syscmd)\r\n^reserved macro name-not implemented\n");
  EXPECT_FALSE(fileExists("created_by_syscmd"));
}

TEST(MacroExpansion, MacroexitFinishesTheOutputAndAsksToStop) {
  MacroRun run = runMacro("a\nmacroexit\nb\n");
  EXPECT_EQ(run.output, "a\n");
  EXPECT_TRUE(run.endsWith26);
  EXPECT_TRUE(run.result.exitRequested);

  // Also from inside an argument list being collected.
  run = runMacro("x define(f,$1)f(y macroexit z)\n");
  EXPECT_EQ(run.output, "x ");
  EXPECT_TRUE(run.result.exitRequested);
}

}  // namespace
}  // namespace asm180::test
