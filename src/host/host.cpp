// The parts of the platform layer that every host shares.
#include "host/host.h"

#include <cstdio>
#include <cstdlib>

#include "host/stdio_console.h"

namespace asm180::host {

std::optional<int64_t> parseSourceDateEpoch(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (*p - '0');
  }
  return value;
}

std::string lexicallyNormal(std::string_view name) {
  if (name.empty()) return {};
  const NameSyntax syntax = nameSyntax();
  auto isSeparator = [&](char c) { return c == '/' || (syntax.driveLetters && c == '\\'); };
  std::string result;
  size_t i = 0;
  if (syntax.driveLetters && name.size() >= 2 && name[1] == ':') i = 2;
  result.assign(name.substr(0, i));
  const bool root = i < name.size() && isSeparator(name[i]);
  if (root) result += syntax.separator;
  std::vector<std::string_view> parts;
  bool trailing = false;  // the normal form ends in a separator
  while (i < name.size()) {
    while (i < name.size() && isSeparator(name[i])) ++i;
    if (i == name.size()) break;
    size_t end = i;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string_view part = name.substr(i, end - i);
    i = end;
    trailing = i < name.size();
    if (part == ".") {
      trailing = true;
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        trailing = true;
      } else if (!root) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) result += syntax.separator;
    result += parts[k];
  }
  // After a last ".." no separator stays.
  if (trailing && !parts.empty() && parts.back() != "..") result += syntax.separator;
  if (result.empty()) result = ".";
  return result;
}

std::unique_ptr<OutputFile> FileSystem::startOutput(const std::string& name) {
  std::unique_ptr<OutputFile> file = createOutput(name);
  if (!file) throwIoError(name, lastError());
  return file;
}

std::optional<OutputPlace> FileSystem::outputPlace(const std::string& name) {
  if (std::optional<FileIdentity> id = identify(name)) return OutputPlace{*id, ""};
  const size_t end = name.find_last_of(nameSyntax().driveLetters ? "/\\:" : "/");
  const std::string entry = end == std::string::npos ? name : name.substr(end + 1);
  std::optional<FileIdentity> directory =
      identify(end == std::string::npos ? "." : name.substr(0, end + 1));
  if (entry.empty() || !directory) return std::nullopt;
  return OutputPlace{*directory, entry};
}

void StdioConsole::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    throwIoError("standard output", errno);
}

bool StdioConsole::readLine(std::string& text) {
  std::fflush(stdout);
  text.clear();
  int c;
  bool any = false;
  while ((c = std::getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (text.size() < 255) text.push_back(static_cast<char>(c));
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return any;
}

void StdioConsole::errorLine(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void StdioConsole::flush() {
  if (std::fflush(stdout) != 0) throwIoError("standard output", errno);
}

bool StdioConsole::colorsWanted() {
  const char* noColor = std::getenv("NO_COLOR");
  return noColor == nullptr || *noColor == '\0';
}

}  // namespace asm180::host
