// A pass-1 assembler state over a small source text, for tests of the expression parser, the
// expression file, the pass file and the pass-2 record handlers.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler_state.h"
#include "expr/expression.h"
#include "expr/expression_file.h"
#include "expr/pass_file.h"
#include "lex/keywords.h"
#include "lex/lexer.h"
#include "test_support.h"

namespace asm180::test {

using DiagList = std::vector<std::pair<int, int>>;  // (message, column)

class ExprFixture {
 public:
  explicit ExprFixture(const std::string& source = "") { start(source); }

  // A fresh pass 1 over the source, with its first token current.
  void start(const std::string& source) {
    st.reset();
    writeFile("SRC.ASM", source);
    names.assemblerInputName = names.sourceName = "SRC.ASM";
    st = std::make_unique<AssemblerState>(host.host, options, names, "", false);
    st->symbols.clear();
    loadKeywords(st->symbols);
    SymbolRecord* code = st->symbols.lookup(makeSymbolName(".CODE"), true);
    code->value = code->segmentOrigin = code->segmentIndex = 0;
    st->SegmentTable[0] = code;
    resetPassFile(*st);
    resetExpressionFile(*st);
    st->reader.file = host.fs.openRead("SRC.ASM");
    resetSourceReader(*st);
    st->pass1Active = true;
    readChar(*st);
    st->columnCounter = 0;
    nextToken(*st);
  }

  // A user symbol with a value known in pass 1.
  SymbolRecord* define(const std::string& name, uint16_t value) {
    SymbolRecord* s = st->symbols.lookup(makeSymbolName(name), true);
    s->code = TokSymbol;
    s->defined = true;
    s->valueKnown = true;
    s->value = value;
    return s;
  }

  SymbolRecord* symbol(const std::string& name) {
    return st->symbols.lookup(makeSymbolName(name), true);
  }

  DiagList diagnostics() const {
    DiagList list;
    for (int i = 0; i < st->diagnostics.count; ++i)
      list.emplace_back(st->diagnostics.entries[static_cast<size_t>(i)].first,
                        st->diagnostics.entries[static_cast<size_t>(i)].second);
    return list;
  }

  // Ends pass 1 of both stores and turns to pass 2 reading.
  void finishPass1() {
    finishPassFilePass1(*st);
    finishExpressionFilePass1(*st);
    st->pass1Active = false;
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
  driver::Options options;
  driver::FileNames names;
  std::unique_ptr<AssemblerState> st;
};

}  // namespace asm180::test
