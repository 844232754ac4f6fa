#include "depfile/dependency_file.h"

namespace asm180::depfile {

namespace {

constexpr size_t kLineWidth = 78;

}  // namespace

std::string makeEscaped(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t backslashes = 0;  // the run of backslashes just copied
  for (char c : name) {
    if (c == ' ' || c == '\t') {
      out.append(backslashes + 1, '\\');
    } else if (c == '#') {
      out += '\\';
    } else if (c == '$') {
      out += '$';
    }
    out += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

bool makeCanSpell(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

std::string dependencyRule(const std::vector<std::string>& targets, const std::string& source,
                           const std::vector<std::string>& included, bool phony) {
  std::string text;
  size_t lineStart = 0;
  auto add = [&](const std::string& word, bool first) {
    if (!first && text.size() - lineStart + 1 + word.size() + 2 > kLineWidth) {
      text += " \\\n";
      lineStart = text.size();
    }
    if (!first) text += ' ';
    text += word;
  };
  for (size_t k = 0; k < targets.size(); ++k) add(makeEscaped(targets[k]), k == 0);
  text += ':';
  add(makeEscaped(source), false);
  for (const std::string& name : included) add(makeEscaped(name), false);
  text += '\n';
  if (phony)
    for (const std::string& name : included) text += "\n" + makeEscaped(name) + ":\n";
  return text;
}

}  // namespace asm180::depfile
