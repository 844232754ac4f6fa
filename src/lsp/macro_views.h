// What the macro phase did, as the editor shows it: the tokens of a file with the kind the run
// gave each (and a mark on those that reached the assembler through a macro), the text that
// the macro phase read and left out, the macro output of a statement, and the listing's
// addresses and code beside the lines of a file.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "lsp/text.h"
#include "lsp/workspace.h"

namespace asm180::lsp {

// The legend of the semantic tokens: their types and modifiers, by number.
nlohmann::json semanticTokensLegend();

class MacroViews {
 public:
  MacroViews(Workspace& workspace, Encoding encoding)
      : workspace_(workspace), encoding_(encoding) {}

  // textDocument/semanticTokens/full, and /range when a range is given.
  // As JSON text, appended to `out`.
  void semanticTokens(const Run& run, const std::string& path, const std::optional<Range>& range,
                      std::string& out);
  // The ranges of textDocument/inactiveRegions: what the macro phase left out of the file.
  nlohmann::json inactiveRegions(const Run& run, const std::string& path);
  // asm180/expansion: the lines of the macro output that the statement at a position made.
  nlohmann::json expansion(const Run& run, const std::string& path, Position position);
  // asm180/listing: the file's lines with the listing's line numbers, addresses and code.
  nlohmann::json listing(const Run& run, const std::string& path);

 private:
  // What the tokens need of a run, and what the views of its lines need besides.
  const ViewData& dataOf(const Run& run);
  const ViewData& linesOf(const Run& run);

  Workspace& workspace_;
  Encoding encoding_;
};

}  // namespace asm180::lsp
