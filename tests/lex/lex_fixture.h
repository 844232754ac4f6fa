// An assembler run reading a source text from a file, in pass 1, with the reserved words
// loaded and the first character read: what the lexer finds at the start of a pass. The
// pass-2 context of the same run is there for the diagnostics shown in pass 2.
#pragma once

#include <cstdio>
#include <string>

#include "asm/pass2.h"
#include "asm/run.h"
#include "assemble.h"
#include "lex/lexer.h"
#include "lex/symbol_table.h"
#include "lex/token.h"
#include "outputs/listing.h"
#include "test_support.h"

namespace asm180::test {

using enum TokenCode;

struct LexFixture {
  TempDir dir;
  TestHost th;
  settings::Options options;
  settings::FileNames names;
  AssemblerRun run{th.host, options, names, "", false};
  Pass1 p1{run.symbols, run.diagnostics, run.expressions, th.fs, run.switches, run.program};
  std::unique_ptr<host::File> pass2Input;
  Pass2 p2{run, PassFile(th.fs), pass2Input};
  ListingFile listing;
  Lexer& lexer = p1.lexer;

  explicit LexFixture(const std::string& text) {
    writeFile(dir.file("SRC.ASM"), text);
    run.symbols.clear();
    loadKeywords(run.symbols);
    lexer.reader().file = th.fs.openRead(dir.file("SRC.ASM"));
    lexer.start();
  }

  // scanToken, and after a line end the column reset of the pass-1 line-end step.
  void scan() {
    lexer.scanToken();
    if (lexer.code() == TokEndOfLine) lexer.setColumnCounter(0);
  }

  // Pass 2 lists its lines in SRC.LST.
  void attachListing() {
    run.names.listingName = dir.file("SRC.LST");
    if (listing.start(p2.context).lines) p2.lineOutputs.push_back(&listing);
  }
  // What the listing holds so far; it is complete then.
  std::string listed() {
    listing.complete();
    listing.commit();
    return fileExists(dir.file("SRC.LST")) ? readFile(dir.file("SRC.LST")) : "";
  }

  // The diagnostics recorded so far as "TEXT@COLUMN", with " | " between them:
  // "comma expected@6 | not a valid character constant@4".
  std::string diagnostics() const {
    std::string out;
    for (int k = 0; k < run.diagnostics.count; ++k) {
      auto [message, column] = run.diagnostics.entries[static_cast<size_t>(k)];
      if (!out.empty()) out += " | ";
      out += messageText(message) + "@" + std::to_string(column);
    }
    return out;
  }
};

inline std::string trimmedName(const SymbolName& name) {
  std::string s(name.data(), name.size());
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

inline std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// One token as text: "_" blank, "$" line end, "EOF", "n255" number, "s'text'" string,
// "LABEL:" label, "NAME/code" for a name, the character for punctuation and operators
// ("&" etc. only when their name was emptied), then "@column".
inline std::string renderToken(const Token& t) {
  std::string out;
  switch (t.code) {
    case TokBlank: out = "_"; break;
    case TokEndOfLine: out = "$"; break;
    case TokEndOfFile: out = "EOF"; break;
    case TokNumber: out = "n" + std::to_string(t.value); break;
    case TokString:
      out = "s'" + printable(t.text) + "'";
      if (t.value != t.text.size()) out += "(value " + std::to_string(t.value) + ")";
      break;
    case TokLabel: out = trimmedName(t.name) + ":"; break;
    case TokComma: out = ","; break;
    case TokLParen: out = "("; break;
    case TokRParen: out = ")"; break;
    case TokLBracket: out = "["; break;
    case TokRBracket: out = "]"; break;
    case TokPlus: out = "+"; break;
    case TokMinus: out = "-"; break;
    case TokSlash: out = "/"; break;
    case TokStar: out = "*"; break;
    case TokEqual: out = "="; break;
    case TokHash: out = "#"; break;
    case TokAt: out = "@"; break;
    case TokGreater: out = ">"; break;
    case TokLess: out = "<"; break;
    default:
      if (t.symbol != nullptr) {
        out = trimmedName(t.name) + "/" + std::to_string(codeNumber(t.code));
      } else if (t.nameLength == 0) {
        switch (t.code) {
          case TokAnd: out = "&"; break;
          case TokOr: out = "|"; break;
          case TokXor: out = "^"; break;
          case TokNot: out = "~"; break;
          case TokMod: out = "%"; break;
          case TokShl: out = "<<"; break;
          case TokShr: out = ">>"; break;
          default: out = "?" + std::to_string(codeNumber(t.code));
        }
      } else {
        out = "?" + std::to_string(codeNumber(t.code));
      }
  }
  return out + "@" + std::to_string(t.column);
}

}  // namespace asm180::test
