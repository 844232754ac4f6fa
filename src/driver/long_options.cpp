#include "driver/long_options.h"

#include <map>

namespace asm180::driver {

namespace {

bool applyDiagnostics(Settings& settings, std::string_view value) {
  if (value == "classic") {
    settings.diagnostics = DiagnosticsForm::Classic;
  } else if (value == "gnu") {
    settings.diagnostics = DiagnosticsForm::Gnu;
  } else {
    return false;
  }
  return true;
}

bool applyColor(Settings& settings, std::string_view value) {
  if (value == "auto") {
    settings.color = ColorMode::Auto;
  } else if (value == "always") {
    settings.color = ColorMode::Always;
  } else if (value == "never") {
    settings.color = ColorMode::Never;
  } else {
    return false;
  }
  return true;
}

bool applyQuiet(Settings& settings, std::string_view) {
  settings.quiet = true;
  return true;
}

constexpr LongOption kOptions[] = {
    {"diagnostics", OptionValue::Required, false, false, "FORM", "classic or gnu",
     "classic (default): the console as ever; gnu: each diagnostic on standard error as "
     "FILE:LINE:COLUMN: SEVERITY: TEXT, at its place in the source or included file",
     applyDiagnostics},
    {"color", OptionValue::Required, false, false, "WHEN", "auto, always or never",
     "colours of the gnu diagnostics: auto (default: when standard error is a terminal and "
     "NO_COLOR is unset or empty), always or never",
     applyColor},
    {"quiet", OptionValue::None, false, false, "", "",
     "no banner and no progress lines: a run without diagnostics prints nothing, otherwise only "
     "the diagnostics and the error count",
     applyQuiet},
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
    if (!option->apply(settings, value))
      return OptionError{
          typed, "invalid value '" + value + "'; expected " + std::string(option->expected)};
  }
  arguments = std::move(command);
  return std::nullopt;
}

std::optional<OptionError> checkOptionsWithCommand(const Settings& settings, const Options& options,
                                                   std::span<const LongOption> table) {
  for (const LongOption& option : table)
    if (option.conflict != nullptr)
      if (const char* reason = option.conflict(settings, options))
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
