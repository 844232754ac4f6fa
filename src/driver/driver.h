// The run sequence: banner, command, run stamp and the two phases.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "host/guarded_file_system.h"
#include "host/host.h"
#include "linemap/line_map.h"
#include "macro/macro.h"
#include "report/report.h"
#include "settings/options.h"
#include "settings/settings.h"

namespace asm180 {
class OutputSink;
}

namespace asm180::driver {

using settings::FileNames;
using settings::Options;
using MacroPhaseResult = macro::MacroPhaseResult;
using AssemblerPhaseResult = asm180::AssemblerPhaseResult;

// What the driver needs from the phases; tests substitute their own. The macro phase fills
// the line map; both report through the reporter, which holds the settings of the run.
class Phases {
 public:
  virtual ~Phases() = default;
  // Writes the expanded text into output, a file the driver made and keeps: the kept macro
  // output, or the intermediate one named names.assemblerInputName; null when it could not
  // be made. It fills the line map and reports through the reporter.
  virtual MacroPhaseResult runMacroPreprocessor(host::Host& host, const FileNames& names,
                                                host::File* output, linemap::LineMap& map,
                                                report::Reporter& reporter) = 0;
  // Pass 2 drives the outputs, the files the run writes.
  virtual AssemblerPhaseResult runAssembler(host::Host& host, const Options& options,
                                            const FileNames& names, const std::string& runStamp,
                                            bool macroPhaseRan, report::Reporter& reporter,
                                            std::span<OutputSink* const> outputs) = 0;
};

// The phases of the program itself.
Phases& realPhases();

// The whole run; returns the exit status (0, 1 or 2). Fatal errors propagate as FatalError.
int runDriver(host::Host& host, const std::vector<std::string>& arguments, Phases& phases);

// The errors found in one command text: at most 10 are kept, and each further error
// overwrites the tenth.
struct DriverErrorList {
  struct Entry {
    uint8_t message = 0;  // 1 to 5
    uint8_t column = 0;   // recorded, never shown
  };
  int16_t count = 0;
  std::array<Entry, 10> entries{};
};

// Driver messages 1 to 5 as stored, severity letter first.
std::string_view driverMessageText(uint8_t message);

void reportDriverError(DriverErrorList& list, uint8_t message, uint8_t column);
// Prints every entry in order and empties the list; in the gnu form through the reporter.
void printDriverErrors(host::Console& console, DriverErrorList& list,
                       report::Reporter* reporter = nullptr);

// " 3/05/1989  9:07:02": month and hour right-aligned, the rest zero-padded; 19 characters.
std::string formatDateTime(int year, int month, int day, int hour, int minute, int second);
// " File: NAME Created: <file time> Assembled: <clock time>" for the open source file.
std::string buildRunStamp(host::File& source, host::Clock& clock, const std::string& sourceName);

// The lines of the banner, the usage line, the --help text.
extern const std::string_view kTitleLine;
extern const std::string_view kUsageLine;
void printBanner(host::Console& console);
void printHelp(host::Console& console);

// The state the driver keeps for one run.
struct DriverState {
  DriverState(host::Host& h, std::vector<std::string> args, const Settings& s)
      : guard(h.fs),
        host{h.console, guard, h.clock},
        arguments(std::move(args)),
        settings(s),
        lineMap(&guard),
        reporter(host.console, settings, lineMap) {}
  // Every file the run reads or writes goes through the guard, so that no output replaces
  // the source or a file the run has read.
  host::GuardedFileSystem guard;
  host::Host host;
  std::vector<std::string> arguments;  // the command: the options are taken out
  const Settings settings;
  linemap::LineMap lineMap;  // reads the files again, through the guard, when asked
  report::Reporter reporter;
  Options options;
  FileNames names;
  DriverErrorList errors;
  std::string runStamp;
  bool macroPhaseRan = false;
};

// Obtains one command text (the program arguments on the first call, the prompt after that),
// parses it into st.errors and derives sourceName, baseName and assemblerInputName.
// Returns false when the prompt meets the end of input.
bool readCommand(DriverState& st);

// Steps 1 to 9 of the run on an existing state, after --help and --version are handled.
int runSequence(DriverState& st, Phases& phases);

}  // namespace asm180::driver
