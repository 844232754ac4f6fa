// A pass-1 context over a small source text, for tests of the expression parser, the
// expression file, the pass file and the pass-2 record handlers.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/pass2.h"
#include "asm/run.h"
#include "assemble.h"
#include "expr/expression.h"
#include "expr/expression_file.h"
#include "lex/keywords.h"
#include "pass/pass_file.h"
#include "test_support.h"

namespace asm180::test {

using enum TokenCode;
using DiagList = std::vector<std::pair<std::string, int>>;  // (text, column)

// What a parse gave, once a stored expression has been left for pass 2.
struct Parsed {
  bool evaluated;
  uint16_t value;
};

class ExprFixture {
 public:
  explicit ExprFixture(const std::string& source = "") { start(source); }

  // A fresh pass 1 over the source, with its first token current.
  void start(const std::string& source) {
    p1.reset();
    run.reset();
    writeFile("SRC.ASM", source);
    names.assemblerInputName = names.sourceName = "SRC.ASM";
    run = std::make_unique<AssemblerRun>(host.host, options, names, "", false);
    run->symbols.clear();
    loadKeywords(run->symbols);
    SymbolRecord* code = run->symbols.lookup(makeSymbolName(".CODE"), true);
    code->value = code->segmentOrigin = code->segmentIndex = 0;
    run->program.segments.SegmentTable[0] = code;
    run->expressions.reset();
    p1 = std::make_unique<Pass1>(run->symbols, run->diagnostics, run->expressions, host.fs,
                                 run->switches, run->program);
    p1->lexer.reader().file = host.fs.openRead("SRC.ASM");
    p1->lexer.start();
    p1->nextToken();
  }

  // Parses the expression at the current token. A stored one stays in the store as the
  // record that would consume it leaves it, for the test to read back.
  Parsed parse() {
    ExprResult r = p1->parseOperand();
    Parsed parsed{r.evaluated, r.value};
    if (r.stored()) std::move(r).consume();
    return parsed;
  }

  // A record as raw bytes: the type, then its payload.
  void emitRecord(uint8_t type, std::initializer_list<uint8_t> payload = {}) {
    passFile().emitByte(type);
    for (uint8_t b : payload) passFile().emitByte(b);
  }
  // The stream as pass 1's writer holds it, also for reading once pass 1 has ended.
  PassFile& passFile() { return p1->records.file(); }
  uint8_t readPassByte() { return passFile().readByte(); }

  // A user symbol with a value known in pass 1.
  SymbolRecord* define(const std::string& name, uint16_t value) {
    SymbolRecord* s = run->symbols.lookup(makeSymbolName(name), true);
    s->code = SymbolCode::Symbol;
    s->defined = true;
    s->valueKnown = true;
    s->value = value;
    return s;
  }

  SymbolRecord* symbol(const std::string& name) {
    return run->symbols.lookup(makeSymbolName(name), true);
  }

  // The diagnostics recorded so far; one already shown in pass 1 (a number above 128) is
  // marked so.
  DiagList diagnostics() const {
    DiagList list;
    for (int i = 0; i < run->diagnostics.count; ++i) {
      auto [message, column] = run->diagnostics.entries[static_cast<size_t>(i)];
      list.emplace_back(
          message > 128 ? messageText(message - 128u) + " (shown in pass 1)" : messageText(message),
          column);
    }
    return list;
  }

  // Ends pass 1 of both stores and turns to pass 2 reading.
  void finishPass1() {
    p1->records.end();
    run->expressions.finishPass1();
  }

  std::vector<std::string> temporaryFiles() const {
    std::vector<std::string> found;
    for (const std::string& name : listDir("."))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
    return found;
  }

  TestHost host;
  TempDir dir;
  ChangeDir cd{dir.path()};
  settings::Options options;
  settings::FileNames names;
  std::unique_ptr<AssemblerRun> run;
  std::unique_ptr<Pass1> p1;
};

}  // namespace asm180::test
