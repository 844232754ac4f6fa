// The options of this host: program arguments that begin with "--", taken out of the
// arguments before the command grammar reads the rest. One table row describes each option.
// The command line and the run in memory read them alike.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "settings/options.h"
#include "settings/settings.h"

namespace asm180::analysis {

using settings::FileNames;
using settings::Options;

enum class OptionValue : uint8_t {
  None,      // --name
  Required,  // --name=VALUE or --name VALUE
  Optional,  // --name or --name=VALUE
};

// What an option's check after the command sees: the accepted command, the names derived from
// it and the file system, to look at the files and directories the options name.
struct AcceptedCommand {
  const Settings& settings;
  const Options& options;
  const FileNames& names;
  host::FileSystem& fs;
};

struct LongOption {
  std::string_view name;  // without the leading "--"
  OptionValue value;
  // Each use adds to the setting. Any other option may be given twice only with the same
  // value (as a makefile that adds its flags to a user's does).
  bool repeatable;
  // Only --help and --version, which must be the only argument.
  bool alone;
  std::string_view valueName;  // as --help shows it, for example "FORM"
  std::string_view expected;   // the values it takes, for the error message
  std::string_view help;       // what it does, for --help
  // Applies the value (empty for an option without one); returns why the value is not one
  // the option takes, or "" when it took it.
  std::string (*apply)(Settings& settings, std::string_view value);
  // Once the command is accepted: why the option as set cannot stand with it, or "".
  std::string (*conflict)(const AcceptedCommand& command) = nullptr;
};

extern const std::span<const LongOption> kLongOptions;

struct OptionError {
  std::string option;  // as typed, up to its "="
  std::string reason;
};

// Takes every option out of `arguments` (up to a "--" alone, which is dropped and leaves the
// arguments after it to the command) and applies it to `settings`. Stops at the first option
// that is unknown, lacks its value, has a value it does not take, is given twice with
// different values, or may not stand here.
std::optional<OptionError> takeLongOptions(std::vector<std::string>& arguments, Settings& settings);

// Once the command is accepted, before the source is read: the first option whose setting
// cannot stand with the command, its names or the files it names.
std::optional<OptionError> checkOptionsWithCommand(
    const AcceptedCommand& command, std::span<const LongOption> table = kLongOptions);

// The lines of --help that describe the options.
std::vector<std::string> optionHelpLines();

}  // namespace asm180::analysis
