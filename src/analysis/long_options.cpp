#include "analysis/long_options.h"

#include <map>

#include "macro/macro_table.h"
#include "settings/command.h"

namespace asm180::analysis {

namespace {

constexpr std::string_view kDiagnosticsValues = "classic or gnu";
constexpr std::string_view kColorValues = "auto, always or never";
constexpr std::string_view kColumnUnitValues = "byte or display";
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

std::string applyColumnUnit(Settings& settings, std::string_view value) {
  if (value == "byte") {
    settings.columnUnit = ColumnUnit::Byte;
  } else if (value == "display") {
    settings.columnUnit = ColumnUnit::Display;
  } else {
    return expected(kColumnUnitValues);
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
  return host::lexicallyNormal(a) == host::lexicallyNormal(b) || fs.sameFile(a, b);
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

// The numbers of --fill and --bin-range.
constexpr std::string_view kFillValue =
    "a byte, 0 to 255 (decimal, 0x hex or hex with H: 255, 0xFF, 0FFH)";
constexpr std::string_view kRangeValue =
    "START,END: the addresses from START up to but not including END, at most 65536 (decimal, "
    "0x hex or hex with H: 0,0x8000 or 0,8000H)";

bool isDigitOf(char c, unsigned base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// A number of the options: decimal, 0x hex, or hex with an H suffix; nothing when the text is
// none of these or the value is above 16M (no address or byte is that large).
std::optional<uint32_t> optionNumber(std::string_view text) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    base = 16;
    text.remove_suffix(1);
  }
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (!isDigitOf(c, base)) return std::nullopt;
    const uint32_t digit =
        c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    value = value * base + digit;
    if (value > 0xFFFFFF) return std::nullopt;
  }
  return value;
}

std::string applyBin(Settings& settings, std::string_view value) {
  settings.binImage = true;
  settings.binFile = value;
  return "";
}

std::string applyFill(Settings& settings, std::string_view value) {
  std::optional<uint32_t> n = optionNumber(value);
  if (!n || *n > 0xFF) return expected(kFillValue);
  settings.fill = static_cast<uint8_t>(*n);
  return "";
}

std::string applyBinRange(Settings& settings, std::string_view value) {
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos) return expected(kRangeValue);
  std::optional<uint32_t> start = optionNumber(value.substr(0, comma));
  std::optional<uint32_t> end = optionNumber(value.substr(comma + 1));
  if (!start || !end) return expected(kRangeValue);
  if (*end > 0x10000) return "END may be at most 65536 (0x10000), the end of the address space";
  if (*start >= *end) return "START must be below END";
  settings.binRange = Settings::AddressRange{*start, *end};
  return "";
}

std::string applySld(Settings& settings, std::string_view value) {
  settings.sld = true;
  settings.sldFile = value;
  return "";
}

std::string applyXref(Settings& settings, std::string_view value) {
  settings.xref = true;
  settings.xrefFile = value;
  return "";
}

// The outputs the command asks for, each with what it is, as pass 2 will name them unless the
// source changes its switches; the images only when there is one.
std::vector<std::pair<std::string, std::string_view>> commandOutputs(const AcceptedCommand& c) {
  const FileNames names = outputNames(c);
  std::vector<std::pair<std::string, std::string_view>> outputs;
  if (c.options.singleObjectFile) {
    outputs.emplace_back(names.objectName, "the object file");
    if (c.settings.binImage)
      outputs.emplace_back(settings::imageName(c.settings, names.objectName), "the image");
  }
  if (c.options.listingRequested) {
    outputs.emplace_back(names.listingName, "the listing");
    if (c.options.symbolFileEnabled) outputs.emplace_back(names.symbolFileName, "the symbol file");
  }
  if (!c.settings.depFile.empty()) outputs.emplace_back(c.settings.depFile, "the dependency file");
  if (c.settings.sld)
    outputs.emplace_back(settings::sldName(c.settings, names), "the debugging file");
  if (c.settings.xref)
    outputs.emplace_back(settings::xrefName(c.settings, names), "the cross-reference");
  return outputs;
}

// Why the output `self` of an option cannot be written: the assembler does not run, its name is
// a directory or the source, or another output has it too.
std::string optionOutputProblem(const AcceptedCommand& c, std::string_view self) {
  if (!c.options.assembleEnabled) return "needs the assembler, which -A turns off";
  const std::vector<std::pair<std::string, std::string_view>> outputs = commandOutputs(c);
  std::string file;
  for (const auto& [name, what] : outputs)
    if (what == self) file = name;
  if (file.empty()) return "";
  if (std::string problem = outputProblem(c, file); !problem.empty()) return problem;
  for (const auto& [name, what] : outputs)
    if (what != self && sameFile(c.fs, file, name))
      return inQuotes(file) + " is also " + std::string(what);
  return "";
}

std::string binConflict(const AcceptedCommand& c) {
  if (!c.settings.binImage) return "";
  if (!c.settings.binFile.empty() && !c.options.singleObjectFile)
    return "names one image, and -O asks for one per segment";
  return optionOutputProblem(c, "the image");
}

std::string needsBin(const AcceptedCommand& c) {
  return c.settings.binImage ? "" : "needs --bin";
}

std::string fillConflict(const AcceptedCommand& c) {
  return c.settings.fill ? needsBin(c) : "";
}

std::string binRangeConflict(const AcceptedCommand& c) {
  return c.settings.binRange ? needsBin(c) : "";
}

std::string sldConflict(const AcceptedCommand& c) {
  return c.settings.sld ? optionOutputProblem(c, "the debugging file") : "";
}

std::string xrefConflict(const AcceptedCommand& c) {
  return c.settings.xref ? optionOutputProblem(c, "the cross-reference") : "";
}

std::string applyUndocumented(Settings& settings, std::string_view) {
  settings.undocumented = true;
  return "";
}

std::string undocumentedConflict(const AcceptedCommand& c) {
  return c.settings.undocumented && !c.options.assembleEnabled
             ? "needs the assembler, which -A turns off"
             : "";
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
    {"diagnostics-column-unit", OptionValue::Required, false, false, "UNIT", kColumnUnitValues,
     "how the gnu diagnostics count a column: byte (default: a tab is one, as VS Code and Vim "
     "read them) or display (a tab goes on to the next multiple of 8 and a wide character is "
     "two, as GCC writes them and Emacs reads them)",
     applyColumnUnit},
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
    {"bin", OptionValue::Optional, false, false, "FILE", "a file name",
     "write a binary image of the code, from the lowest address written to the highest, into "
     "FILE or the object file's name with .bin (with -O one SEGMENT.BIN per segment file): "
     "--bin=rom.bin",
     applyBin, binConflict},
    {"fill", OptionValue::Required, false, false, "BYTE", kFillValue,
     "the byte of the --bin image where nothing is written (default 0xFF, an erased EPROM): "
     "--fill=0",
     applyFill, fillConflict},
    {"bin-range", OptionValue::Required, false, false, "START,END", kRangeValue,
     "the --bin image covers exactly START up to but not including END; a byte written "
     "outside is an error: --bin-range=0,0x8000 for a 32 KB EPROM",
     applyBinRange, binRangeConflict},
    {"sld", OptionValue::Optional, false, false, "FILE", "a file name",
     "write the source-level debugging file (SLD, version 1) that the DeZog debugger reads into "
     "FILE or the object file's name with .sld: every instruction and label at its line in "
     "the source or included file: --sld",
     applySld, sldConflict},
    {"xref", OptionValue::Optional, false, false, "FILE", "a file name",
     "write a cross-reference into FILE or the listing's name with .xrf: each symbol with its "
     "value, where it is defined and every line that uses it: --xref",
     applyXref, xrefConflict},
    {"undocumented", OptionValue::None, false, false, "", "",
     "also assemble the undocumented Z80 instructions: the halves IXH, IXL, IYH, IYL of the "
     "index registers (also XH, XL, YH, YL), SLL (also SL1), IN F,(C), IN (C) and OUT (C),0; "
     "the names become reserved words. The HD64180 traps on them: for programs that run on a "
     "Z80",
     applyUndocumented, undocumentedConflict},
    {"lsp", OptionValue::None, false, true, "", "",
     "the language server for editors: the Language Server Protocol on standard input and "
     "output, every answer from the real run on the editor's unsaved text; must be the only "
     "argument",
     nullptr},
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
      // An optional value left out is written without "=".
      if (option->value == OptionValue::Optional && value.empty())
        return OptionError{typed, "invalid value ''; expected " + std::string(option->expected) +
                                      ", or no \"=\" at all"};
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

}  // namespace asm180::analysis
