#include "instruction_forms.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "test_support.h"

namespace asm180::test {

namespace {

// The rows {"SOURCE", "HEX BYTES"}, between the lines "// BEGIN WORDS" and "// END WORDS".
std::vector<InstructionForm> readTable(const std::string& file, const std::string& words) {
  const std::string text = readFile(std::string(ASM180_SOURCE_DIR) + "/tests/codegen/" + file);
  const std::string begin = "// BEGIN " + words + "\n", end = "// END " + words + "\n";
  const size_t from = text.find(begin), to = text.find(end);
  if (from == std::string::npos || to == std::string::npos || to < from)
    throw std::runtime_error(file + ": no table between '" + begin + "' and '" + end + "'");
  std::vector<InstructionForm> forms;
  size_t at = from + begin.size();
  while (at < to) {
    const size_t lineEnd = text.find('\n', at);
    std::string_view line(text.data() + at, lineEnd - at);
    at = lineEnd + 1;
    const size_t open = line.find("{\"");
    if (open == std::string_view::npos) continue;
    const size_t close = line.find("\", \"", open);
    const size_t last = line.find("\"}", close);
    if (close == std::string_view::npos || last == std::string_view::npos)
      throw std::runtime_error(file + ": a row not of the form {\"SOURCE\", \"BYTES\"}");
    InstructionForm form;
    form.source = std::string(line.substr(open + 2, close - open - 2));
    const std::string hex(line.substr(close + 4, last - close - 4));
    for (size_t k = 0; k < hex.size(); k += 3)
      form.bytes.push_back(
          static_cast<uint8_t>(std::strtoul(hex.substr(k, 2).c_str(), nullptr, 16)));
    forms.push_back(std::move(form));
  }
  return forms;
}

}  // namespace

std::vector<InstructionForm> documentedForms() {
  return readTable("instruction_forms_test.cpp", "FORMS");
}

std::vector<InstructionForm> undocumentedForms() {
  return readTable("undocumented_test.cpp", "UNDOCUMENTED FORMS");
}

}  // namespace asm180::test
