#include "driver/long_options.h"

#include <filesystem>
#include <map>

#include "macro/macro_table.h"
#include "settings/command.h"

namespace asm180::driver {

namespace {

constexpr std::string_view kDiagnosticsValues = "classic or gnu";
constexpr std::string_view kColorValues = "auto, always or never";
constexpr std::string_view kDefineValue =
    "NAME or NAME=TEXT, NAME a macro name (a letter or _, then letters, digits, _ or .)";
// The longest body a define in the source can give.
constexpr size_t kDefineTextMax = 4095;

std::string expected(std::string_view values) {
  return "expected " + std::string(values);
}

std::string applyDiagnostics(Settings& settings, std::string_view value) {
  if (value == "classic") {
    settings.diagnostics = DiagnosticsForm::Classic;
  } else if (value == "gnu") {
    settings.diagnostics = DiagnosticsForm::Gnu;
  } else {
    return expected(kDiagnosticsValues);
  }
  return "";
}

std::string applyColor(Settings& settings, std::string_view value) {
  if (value == "auto") {
    settings.color = ColorMode::Auto;
  } else if (value == "always") {
    settings.color = ColorMode::Always;
  } else if (value == "never") {
    settings.color = ColorMode::Never;
  } else {
    return expected(kColorValues);
  }
  return "";
}

std::string applyQuiet(Settings& settings, std::string_view) {
  settings.quiet = true;
  return "";
}

std::string applyIncludeDir(Settings& settings, std::string_view value) {
  if (value.empty()) return "expected a directory";
  settings.includeDirs.emplace_back(value);
  return "";
}

bool isMacroName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.') return false;
  return true;
}

std::string applyDefine(Settings& settings, std::string_view value) {
  const size_t equals = value.find('=');
  const std::string_view name = value.substr(0, equals);
  const std::string_view text = equals == std::string_view::npos ? "" : value.substr(equals + 1);
  if (!isMacroName(name)) return expected(kDefineValue);
  const std::string tableName =
      macro::normalizeName(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  for (const macro::BuiltinEntry& builtin : macro::kBuiltinTable)
    if (builtin.name == tableName) return "'" + tableName + "' is a built-in macro";
  if (text.size() > kDefineTextMax)
    return "TEXT is longer than " + std::to_string(kDefineTextMax) + " bytes";
  if (text.find(static_cast<char>(macro::kEndMarker)) != std::string_view::npos)
    return "TEXT holds the byte 26 (Ctrl-Z), which ends every text of the macro phase";
  settings.defines.push_back(CommandLineDefine{std::string(name), std::string(text)});
  return "";
}

std::string applyOutput(Settings& settings, std::string_view value) {
  if (value.empty()) return "expected a file name";
  settings.outputFile = value;
  return "";
}

std::string applyDepFile(Settings& settings, std::string_view value) {
  if (value.empty()) return "expected a file name";
  settings.depFile = value;
  return "";
}

std::string applyDepTarget(Settings& settings, std::string_view value) {
  if (value.empty()) return "expected a target name";
  settings.depTargets.emplace_back(value);
  return "";
}

std::string applyDepPhony(Settings& settings, std::string_view) {
  settings.depPhony = true;
  return "";
}

std::string inQuotes(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// Names spelled differently may lead to one file: "out/../prog.obj" and "prog.obj", or a link.
bool sameFile(host::FileSystem& fs, const std::string& a, const std::string& b) {
  namespace fsys = std::filesystem;
  return fsys::path(a).lexically_normal() == fsys::path(b).lexically_normal() || fs.sameFile(a, b);
}

// Why FILE cannot be an output of its own: a directory, or the source.
std::string outputProblem(const AcceptedCommand& c, const std::string& file) {
  if (std::optional<host::FileIdentity> id = c.fs.identify(file); id && id->directory)
    return inQuotes(file) + " is a directory";
  if (sameFile(c.fs, file, c.names.sourceName)) return inQuotes(file) + " is the source file";
  return "";
}

// The names of the outputs the command asks for, as pass 2 will derive them unless the source
// changes its switches.
FileNames outputNames(const AcceptedCommand& c) {
  FileNames names = c.names;
  names.objectNameGiven = c.settings.outputFile;
  deriveOutputNames(c.options, names);
  return names;
}

std::string listingClash(const AcceptedCommand& c, const FileNames& names,
                         const std::string& file) {
  if (!c.options.listingRequested) return "";
  if (sameFile(c.fs, file, names.listingName)) return inQuotes(file) + " is also the listing";
  if (c.options.symbolFileEnabled && sameFile(c.fs, file, names.symbolFileName))
    return inQuotes(file) + " is also the symbol file";
  return "";
}

std::string includeDirConflict(const AcceptedCommand& c) {
  for (const std::string& dir : c.settings.includeDirs) {
    std::optional<host::FileIdentity> id = c.fs.identify(dir);
    if (!id) return inQuotes(dir) + ": no such directory";
    if (!id->directory) return inQuotes(dir) + " is not a directory";
  }
  return "";
}

std::string defineConflict(const AcceptedCommand& c) {
  if (c.settings.defines.empty() || c.options.macroEnabled) return "";
  return "does nothing with the macro phase off (-M)";
}

std::string outputConflict(const AcceptedCommand& c) {
  const std::string& file = c.settings.outputFile;
  if (file.empty()) return "";
  if (!c.options.singleObjectFile) return "names one object file, and -O asks for one per segment";
  if (std::string problem = outputProblem(c, file); !problem.empty()) return problem;
  return listingClash(c, outputNames(c), file);
}

std::string depFileConflict(const AcceptedCommand& c) {
  const std::string& file = c.settings.depFile;
  if (file.empty()) return "";
  if (std::string problem = outputProblem(c, file); !problem.empty()) return problem;
  const FileNames names = outputNames(c);
  if (sameFile(c.fs, file, names.objectName)) return inQuotes(file) + " is also the object file";
  return listingClash(c, names, file);
}

std::string needsDepFile(const AcceptedCommand& c) {
  return c.settings.depFile.empty() ? "needs --depfile" : "";
}

std::string depTargetConflict(const AcceptedCommand& c) {
  return c.settings.depTargets.empty() ? "" : needsDepFile(c);
}

std::string depPhonyConflict(const AcceptedCommand& c) {
  return c.settings.depPhony ? needsDepFile(c) : "";
}

constexpr LongOption kOptions[] = {
    {"diagnostics", OptionValue::Required, false, false, "FORM", kDiagnosticsValues,
     "classic (default): the console as ever; gnu: each diagnostic on standard error as "
     "FILE:LINE:COLUMN: SEVERITY: TEXT, at its place in the source or included file",
     applyDiagnostics},
    {"color", OptionValue::Required, false, false, "WHEN", kColorValues,
     "colours of the gnu diagnostics: auto (default: when standard error is a terminal and "
     "NO_COLOR is unset or empty), always or never",
     applyColor},
    {"quiet", OptionValue::None, false, false, "", "",
     "no banner and no progress lines: a run without diagnostics prints nothing, otherwise only "
     "the diagnostics and the error count",
     applyQuiet},
    {"include-dir", OptionValue::Required, true, false, "DIR", "a directory",
     "include and sinclude look for a name not found as written in the directory of the "
     "including file, then in each DIR in order: --include-dir=lib",
     applyIncludeDir, includeDirConflict},
    {"define", OptionValue::Required, true, false, "NAME[=TEXT]", kDefineValue,
     "define the macro NAME with the body TEXT (empty without =TEXT) before the first line of "
     "the source: --define=BAUD=9600",
     applyDefine, defineConflict},
    {"output", OptionValue::Required, false, false, "FILE", "a file name",
     "the object file, instead of the name made from the source and +V: "
     "--output=build/prog.hex",
     applyOutput, outputConflict},
    {"depfile", OptionValue::Required, false, false, "FILE", "a file name",
     "when the object file is written, write a make rule into FILE: the object file needs the "
     "source and every file it included: --depfile=build/prog.d",
     applyDepFile, depFileConflict},
    {"dep-target", OptionValue::Required, true, false, "T", "a target name",
     "the target of the --depfile rule instead of the object file(s): --dep-target=prog.hex",
     applyDepTarget, depTargetConflict},
    {"dep-phony", OptionValue::None, false, false, "", "",
     "add an empty rule to the --depfile rule for each included file, so that make goes on "
     "when one is deleted: --depfile=prog.d --dep-phony",
     applyDepPhony, depPhonyConflict},
    {"help", OptionValue::None, false, true, "", "", "this text", nullptr},
    {"version", OptionValue::None, false, true, "", "", "the version line", nullptr},
};

const LongOption* findOption(std::string_view name) {
  for (const LongOption& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

const std::span<const LongOption> kLongOptions(kOptions);

std::optional<OptionError> takeLongOptions(std::vector<std::string>& arguments,
                                           Settings& settings) {
  std::vector<std::string> command;
  std::map<std::string_view, std::string> given;  // value of each option given so far
  for (size_t k = 0; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    if (argument.rfind("--", 0) != 0) {
      command.push_back(argument);
      continue;
    }
    if (argument == "--") {
      command.insert(command.end(), arguments.begin() + static_cast<long>(k) + 1, arguments.end());
      break;
    }
    const size_t equals = argument.find('=');
    const std::string typed = argument.substr(0, equals);
    const LongOption* option = findOption(std::string_view(typed).substr(2));
    if (option == nullptr) return OptionError{typed, "unknown option"};
    if (option->alone) return OptionError{typed, "must be the only argument"};
    std::string value;
    if (equals != std::string::npos) {
      if (option->value == OptionValue::None) return OptionError{typed, "takes no value"};
      value = argument.substr(equals + 1);
    } else if (option->value == OptionValue::Required) {
      if (k + 1 == arguments.size())
        return OptionError{typed, "missing value; expected " + std::string(option->expected)};
      value = arguments[++k];
    }
    if (!option->repeatable) {
      auto [earlier, first] = given.try_emplace(option->name, value);
      if (!first && earlier->second != value)
        return OptionError{typed, "given twice with different values"};
    }
    if (std::string why = option->apply(settings, value); !why.empty())
      return OptionError{typed, "invalid value '" + value + "'; " + why};
  }
  arguments = std::move(command);
  return std::nullopt;
}

std::optional<OptionError> checkOptionsWithCommand(const AcceptedCommand& command,
                                                   std::span<const LongOption> table) {
  for (const LongOption& option : table)
    if (option.conflict != nullptr)
      if (std::string reason = option.conflict(command); !reason.empty())
        return OptionError{"--" + std::string(option.name), reason};
  return std::nullopt;
}

void printOptionError(host::Console& console, const OptionError& error) {
  console.errorLine("asm180: " + error.option + ": " + error.reason);
  console.errorLine("Try 'asm180 --help'.");
}

std::vector<std::string> optionHelpLines() {
  constexpr size_t kTextColumn = 22;
  constexpr size_t kWidth = 96;
  std::vector<std::string> lines;
  for (const LongOption& option : kOptions) {
    std::string head = "  --" + std::string(option.name);
    if (option.value == OptionValue::Required) head += "=" + std::string(option.valueName);
    if (option.value == OptionValue::Optional) head += "[=" + std::string(option.valueName) + "]";
    if (option.repeatable) head += " ...";
    // The text in words, wrapped to the width.
    std::string line = head;
    if (line.size() + 1 > kTextColumn) {
      lines.push_back(line);
      line.clear();
    }
    line.resize(kTextColumn, ' ');
    size_t start = 0;
    std::string_view text = option.help;
    bool firstWord = true;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view word = text.substr(start, end - start);
      if (!firstWord && line.size() + 1 + word.size() > kWidth) {
        lines.push_back(line);
        line.assign(kTextColumn, ' ');
        firstWord = true;
      }
      if (!firstWord) line += ' ';
      line += word;
      firstWord = false;
      start = end + 1;
    }
    lines.push_back(line);
  }
  lines.emplace_back(
      "  --                  ends the options: every later argument belongs to the command");
  return lines;
}

}  // namespace asm180::driver
