// The run sequence: banner, built-in defaults, obtaining a source, the run stamp, the phases.
#include "driver/driver.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "analysis/long_options.h"
#include "outputs/file_outputs.h"
#include "settings/command.h"

namespace asm180::driver {

using namespace settings;
using analysis::AcceptedCommand;
using analysis::OptionError;

const std::string_view kTitleLine = "Orvane(tm) 180z assembler. V2.4.09";
const std::string_view kUsageLine =
    "Usage [+-A +-Hdd +-L +-Md +-O +-Pdev: +-S +-Tdev: +-Vdev: +-Wdd filename]";

namespace {

constexpr std::string_view kBannerEdition =
    "Cross-assembler for the Z80 and HD64180, with text macro preprocessor";
constexpr std::string_view kBannerRights =
    "Copyright (c) the asm180 developers; free to use, copy and change";

constexpr std::string_view kHelpDeviceLine = "  dev:name   the source in the directory dev";
// Shown after it on a host with drive letters.
constexpr std::string_view kHelpDriveLine =
    "             (a dev of one letter, such as c:, is that drive)";

constexpr std::string_view kHelpLines[] = {
    "",
    "Assembles one source file. Switches may stand before or after the name; \"+\" turns a",
    "switch on, \"-\" off, and \";\" starts a comment.",
    "",
    "  filename   the source; \".asm\" is added when it has no extension (\".ASM\" to a name",
    "             without lower-case letters), and the outputs are named after it",
    "  +-Af       run the assembler (default +); f = M Motorola S-records, I Intel HEX;",
    "             the character after A is always taken as f",
    "  +-D        write the symbol file NAME.sym (default -)",
    "  +-Hdd      listing page length in lines (default 66)",
    "  +-L        write the listing NAME.lst (default +)",
    "  +-Md       run the macro preprocessor (default +); d = machine level 0 or 1",
    "  +-O        one object file for all segments (default +); - writes SEGMENT.SEG files",
    "  +-Pdev:    write the listing and the symbol file into the directory dev",
    "  +-S        end the listing with the symbol table (default +)",
    "  +-Tdev:    write the macro output NAME.mac into the directory dev",
    "  +-Vdev:    write the object file into the directory dev",
    "  +-Wdd      listing width (default 132)",
    kHelpDeviceLine,
    "",
    "Options, anywhere among the program arguments (--NAME VALUE where a value is required):",
};

constexpr std::string_view kHelpEndLines[] = {
    "",
    "Without a file name the program asks for one.",
    "Exit status: 0 no diagnostics, 1 errors or warnings, 2 fatal error, bad option or no source.",
};
constexpr std::string_view kHelpManualLine =
    "The manual page describes everything in full: man asm180";
// Hosts with drive letters get the manual as a text file in the zip, beside the program.
constexpr std::string_view kHelpManualTextLine =
    "The manual describes everything in full: asm180.txt, beside asm180.exe";

// Program arguments that name an existing file are taken whole as the source name, so that
// names the grammar cannot spell ("my-prog", "2nd_try.asm") can be assembled. Returns whether
// the default extension is still to be added, or nothing when the argument is not such a name.
std::optional<bool> wholeArgument(host::FileSystem& fs, const Options& options,
                                  const std::string& argument) {
  if (argument.empty() || argument[0] == '+' || argument[0] == '-') return std::nullopt;
  FileNames probe;
  size_t fileStart = fileNameStart(argument);
  probe.sourcePath = argument.substr(0, fileStart);
  probe.sourceName = argument.substr(fileStart);
  deriveSourceNames(options, probe);
  if (locateSource(fs, options, probe)) return true;
  // A file without extension, named as written.
  FileNames asWritten = probe;
  asWritten.sourceName = argument.substr(fileStart);
  deriveSourceNames(options, asWritten, false);
  if (fs.exists(asWritten.sourceName)) return false;
  return std::nullopt;
}

// "asm180: --NAME: REASON" and "Try 'asm180 --help'." on standard error.
void printOptionError(host::Console& console, const OptionError& error) {
  console.errorLine("asm180: " + error.option + ": " + error.reason);
  console.errorLine("Try 'asm180 --help'.");
}

CommandErrorSink errorSink(DriverErrorList& errors, size_t offset) {
  return [&errors, offset](CommandError error, unsigned position) {
    reportDriverError(errors, error, static_cast<uint8_t>(position + offset));
  };
}

// The program arguments joined with blanks, as one command text, except that the whole-name
// arguments are taken out of the grammar at their place in it.
bool scanArguments(DriverState& st) {
  bool addExtension = true;
  std::string pending;
  size_t pendingStart = 0;  // offset of pending in the joined text
  size_t offset = 0;
  auto scanPending = [&] {
    if (!pending.empty())
      scanCommand(pending, CommandMode::Command, st.options, st.names,
                  errorSink(st.errors, pendingStart));
  };
  for (size_t k = 0; k < st.arguments.size(); ++k) {
    const std::string& argument = st.arguments[k];
    if (k > 0) {
      pending += ' ';
      ++offset;
    }
    std::optional<bool> whole = wholeArgument(st.host.fs, st.options, argument);
    if (!whole) {
      pending += argument;
      offset += argument.size();
      continue;
    }
    scanPending();
    FileNames& n = st.names;
    if (n.sourceSpecified) {
      reportDriverError(st.errors, ErrSourceAlreadySpecified,
                        static_cast<uint8_t>(offset + argument.size() + 1));
    } else {
      size_t fileStart = fileNameStart(argument);
      n.sourceSpecified = true;
      n.namePath = n.sourcePath = argument.substr(0, fileStart);
      n.sourceName = argument.substr(fileStart);
      n.sourceDevice.clear();
      addExtension = *whole;
    }
    offset += argument.size();
    pending.clear();
    pendingStart = offset;
  }
  scanPending();
  return addExtension;
}

// Opens the source named by the command; false when it does not exist.
std::unique_ptr<host::File> openSource(DriverState& st) {
  if (!locateSource(st.host.fs, st.options, st.names)) return nullptr;
  // The source is read more than once (here for its time, then by each phase and the
  // listing), which a pipe or a device cannot give; refused before it is opened, since
  // opening a FIFO waits for a writer.
  const std::string& name = st.names.sourceName;
  if (std::optional<host::FileIdentity> id = st.host.fs.identify(name);
      id && !id->regular && !id->directory)
    throw host::FatalError(name + ": the source is not a regular file (a pipe or a device " +
                           "cannot be read twice)");
  std::unique_ptr<host::File> file = st.host.fs.openRead(st.names.sourceName);
  // It exists but cannot be read: prompting again would not help.
  if (!file) host::throwIoError(st.names.sourceName, st.host.fs.lastError());
  return file;
}

// Step 5 of the run: reads commands until one names an existing source and has no errors.
bool obtainSource(DriverState& st) {
  host::Console& console = st.host.console;
  st.errors.count = 0;
  bool openFailed = false;
  for (;;) {
    printDriverErrors(console, st.errors, &st.reporter);
    if (openFailed) {
      st.reporter.count();
      if (st.reporter.gnu())
        st.reporter.unplaced(report::Severity::Error, "cannot find file: " + st.names.sourceName);
      else
        console.line(" cannot find file: " + st.names.sourceName);
    }
    if (!readCommand(st)) return false;
    std::unique_ptr<host::File> source = openSource(st);
    openFailed = source == nullptr;
    if (openFailed || st.errors.count > 0) continue;
    // From here on the switch L behaves as on a switch line of the source.
    st.options.listingOn = st.options.listingRequested;
    st.options.commandLinePhase = false;
    st.runStamp = buildRunStamp(*source, st.host.clock, st.names.sourceName);
    source->close();
    return true;
  }
}

}  // namespace

std::string_view driverMessageText(uint8_t message) {
  return commandErrorText(message);
}

void reportDriverError(DriverErrorList& list, uint8_t message, uint8_t column) {
  if (list.count < static_cast<int16_t>(list.entries.size())) ++list.count;
  list.entries[static_cast<size_t>(list.count - 1)] = {message, column};
}

void printDriverErrors(host::Console& console, DriverErrorList& list, report::Reporter* reporter) {
  for (int16_t k = 0; k < list.count; ++k) {
    std::string_view text = driverMessageText(list.entries[static_cast<size_t>(k)].message);
    if (reporter != nullptr) reporter->count();
    if (reporter != nullptr && reporter->gnu())
      reporter->unplaced(report::Severity::Error, text.substr(1));
    else
      console.line(text);
  }
  list.count = 0;
}

std::string formatDateTime(int year, int month, int day, int hour, int minute, int second) {
  char text[96];
  std::snprintf(text, sizeof text, "%2d/%02d/%d %2d:%02d:%02d", month, day, year, hour, minute,
                second);
  return std::string(text).substr(0, 19);
}

std::string buildRunStamp(host::File& source, host::Clock& clock, const std::string& sourceName) {
  host::DateTime created = clock.sourceTime(source);
  host::DateTime now = clock.now();
  return " File: " + sourceName + " Created: " +
         formatDateTime(created.year, created.month, created.day, created.hour, created.minute,
                        created.second) +
         " Assembled: " +
         formatDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

void printBanner(host::Console& console) {
  console.line("");
  console.line(kTitleLine);
  console.line(kBannerEdition);
  console.line("Edition for " + std::string(host::hostKind()) + " hosts");
  console.line(kBannerRights);
  console.line("");
}

void printHelp(host::Console& console) {
  console.line(kUsageLine);
  for (std::string_view line : kHelpLines) {
    console.line(line);
    if (line == kHelpDeviceLine && host::nameSyntax().driveLetters) console.line(kHelpDriveLine);
  }
  for (const std::string& line : analysis::optionHelpLines()) console.line(line);
  for (std::string_view line : kHelpEndLines) console.line(line);
  console.line(host::nameSyntax().driveLetters ? kHelpManualTextLine : kHelpManualLine);
}

bool readCommand(DriverState& st) {
  Options& o = st.options;
  o.listingDevice.clear();
  o.macroOutputDevice.clear();
  o.objectDevice.clear();
  st.names = FileNames{};
  bool addExtension = true;
  if (!st.arguments.empty() && o.useProgramArguments) {
    o.useProgramArguments = false;
    addExtension = scanArguments(st);
  } else {
    host::Console& console = st.host.console;
    console.line(kUsageLine);
    console.write("source file name [.ASM assumed]: ");
    std::string text;
    if (!console.readLine(text)) {
      console.line("");  // end the prompt line
      return false;
    }
    console.line("");
    scanCommand(text, CommandMode::Command, o, st.names, errorSink(st.errors, 0));
  }
  deriveSourceNames(o, st.names, addExtension);
  return true;
}

int runSequence(DriverState& st, Phases& phases) {
  host::Host& host = st.host;
  Options& o = st.options;
  o.maxMachineLevel = 1;
  o.assembleEnabled = defaultAssembleEnabled();
  o.macroEnabled = defaultMacroEnabled();
  if (!st.settings.quiet) printBanner(host.console);
  o.objectFormat = 0;
  // The other start values are those Options is constructed with.
  if (!obtainSource(st)) {
    if (st.reporter.gnu())
      st.reporter.unplaced(report::Severity::Error, "no source file given");
    else
      host.console.line("no source file given");
    host.console.flush();
    return 2;
  }
  if (std::optional<OptionError> error =
          analysis::checkOptionsWithCommand(AcceptedCommand{st.settings, o, st.names, host.fs})) {
    printOptionError(host.console, *error);
    host.console.flush();
    return 2;
  }
  st.names.objectNameGiven = st.settings.outputFile;
  st.guard.noteSource(st.names.sourceName);
  // The files the assembly writes: the dependency file is started now, before any is read.
  OutputList outputs;
  if (o.assembleEnabled)
    outputs = fileOutputs(host.fs, st.settings, st.lineMap, st.names.sourceName);
  int status = 0;
  st.macroPhaseRan = false;
  // The macro output that the assembler reads is a temporary file, removed however the run
  // ends; NAME.mac is written only when it is kept.
  std::unique_ptr<host::File> intermediate;
  if (o.macroEnabled) {
    st.macroPhaseRan = true;
    std::unique_ptr<host::OutputFile> kept;
    std::optional<host::FatalError> notCreated;
    if (o.assembleEnabled) {
      try {
        intermediate = host.fs.createTemporary(st.names.assemblerInputName);
        st.names.assemblerInputName = intermediate->name();
      } catch (const host::FatalError& error) {
        notCreated = error;  // the phase reports it and reads its input to the end
      }
    } else {
      kept = host.fs.createOutput(st.names.assemblerInputName);
    }
    MacroPhaseResult macro = phases.runMacroPreprocessor(
        host, st.names, kept ? static_cast<host::File*>(kept.get()) : intermediate.get(),
        st.lineMap, st.reporter);
    if (kept) kept->commit();
    if (macro.exitRequested) {
      host.console.flush();
      return 1;
    }
    if (macro.messagesReported) status = 1;
    // Without its input the assembler cannot run: the reason is the one creating it met.
    if (notCreated) throw *notCreated;
  }
  if (o.assembleEnabled) {
    if (!st.macroPhaseRan) {
      st.names.assemblerInputName = st.names.sourceName;
      st.lineMap.setIdentity(st.names.sourceName);
    }
    // The lines the diagnostics count are those of the file the assembler reads.
    st.lineMap.setOutput(st.names.assemblerInputName);
    AssemblerPhaseResult assembly = phases.runAssembler(
        host, o, st.names, st.runStamp, st.macroPhaseRan, st.reporter, outputs.list());
    if (assembly.diagnostics > 0 || assembly.outputErrors) status = 1;
  }
  host.console.flush();
  return status;
}

int runDriver(host::Host& host, const std::vector<std::string>& arguments, Phases& phases) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    printHelp(host.console);
    host.console.flush();
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    host.console.line(kTitleLine);
    host.console.flush();
    return 0;
  }
  // The options are judged before anything is read or written.
  std::vector<std::string> command = arguments;
  Settings settings;
  if (std::optional<OptionError> error = analysis::takeLongOptions(command, settings)) {
    printOptionError(host.console, *error);
    host.console.flush();
    return 2;
  }
  DriverState st(host, std::move(command), settings);
  return runSequence(st, phases);
}

}  // namespace asm180::driver
