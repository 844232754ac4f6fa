// TEMPORARY: weak stand-ins for the two driver functions that the assembler and its test
// helper call, so that the assembler links and can be tested before the driver's command
// parser is in the tree. The driver's own definitions are strong and come first in the
// library (src/driver sorts before src/expr), so they replace these as soon as they exist.
// Remove this file once the driver has landed.
#include <cctype>
#include <string>

#include "driver/command.h"

namespace asm180::driver {

namespace {

// One lower-case letter is enough, so "Prog" counts as lower case. The cast matters because
// islower is undefined for negative char values.
bool hasLowerCase(const std::string& text) {
  for (char c : text)
    if (std::islower(static_cast<unsigned char>(c))) return true;
  return false;
}

// Drops the last character, the colon readDevice puts there, and makes a directory prefix: "OUT:"
// becomes "OUT/". No device means no prefix.
std::string directoryOf(const std::string& device) {
  if (device.empty()) return "";
  return device.substr(0, device.size() - 1) + "/";
}

std::string withExtension(const std::string& base, const char* upper, const char* lower) {
  size_t dot = base.find('.');
  // A dot after the first character counts as an extension and the name is kept. A leading dot
  // does not. Otherwise "PROG" gets ".LST" and "prog" gets ".lst".
  if (dot != std::string::npos && dot != 0) return base;
  return base + (hasLowerCase(base) ? lower : upper);
}

// Enters with i on the switch letter and leaves it on the last character used, because the
// caller's loop advances once more. "+Vobj:" stops on the colon; without one, i steps back so the
// next character is still examined.
void readDevice(std::string_view text, size_t& i, std::string& device) {
  ++i;
  while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) device += text[i++];
  if (i >= text.size() || text[i] != ':') --i;
  device += ':';
}

// Keeps the same rule for i as readDevice. Without digits the result is 0 and i is back on the
// letter.
uint16_t readNumber(std::string_view text, size_t& i) {
  uint16_t value = 0;
  ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    value = static_cast<uint16_t>(value * 10 + (text[i++] - '0'));
  --i;
  return value;
}

}  // namespace

__attribute__((weak)) void scanCommand(std::string_view text, CommandMode mode,
                                       Options& options, FileNames&,
                                       const CommandErrorSink& report) {
  std::string padded(text.substr(0, 255));
  // The added space lets a switch at the very end look one character ahead within the text.
  padded += ' ';
  std::string_view t = padded;
  bool command = mode == CommandMode::Command;
  for (size_t i = 0; i < t.size(); ++i) {
    char sign = t[i];
    if (sign != '+' && sign != '-') continue;
    bool on = sign == '+';
    ++i;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i >= t.size()) break;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    switch (letter) {
      case 'A':
        if (command) options.assembleEnabled = on;
        if (i + 1 < t.size()) {
          char format = static_cast<char>(std::toupper(static_cast<unsigned char>(t[++i])));
          if (format == 'M') options.objectFormat = 1;
          if (format == 'I') options.objectFormat = 0;
        }
        break;
      case 'D':
        options.symbolFileEnabled = on;
        break;
      case 'H':
        options.pageLength = static_cast<int16_t>(readNumber(t, i));
        break;
      case 'W':
        options.pageWidth = static_cast<int16_t>(readNumber(t, i));
        break;
      case 'L':
        // A listing switch in the command fixes the choice, and later ones in the source are then
        // ignored. A source switch changes listingOn only, not whether a listing was requested.
        if (command) {
          options.listingFixedByCommandLine = true;
          options.listingRequested = on;
          options.listingOn = on;
        } else if (!options.listingFixedByCommandLine) {
          options.listingOn = on;
        }
        break;
      case 'M':
        if (command) options.macroEnabled = on;
        if (i + 1 < t.size()) {
          int level = t[++i] - '0';
          // Columns count from 1: in "+M3" the digit is at index 2 and is reported as column 3.
          if (level > options.maxMachineLevel)
            report(ErrInvalidMachineLevel, static_cast<unsigned>(i + 1));
          else
            options.MachineLevel = static_cast<int16_t>(level);
        }
        break;
      case 'O':
        options.singleObjectFile = on;
        break;
      case 'S':
        options.symbolTableListed = on;
        break;
      case 'P':
        readDevice(t, i, options.listingDevice);
        break;
      case 'V':
        readDevice(t, i, options.objectDevice);
        break;
      // Accepted in the command only; elsewhere it falls through and is reported as invalid.
      case 'T':
        if (command) {
          readDevice(t, i, options.macroOutputDevice);
          break;
        }
        [[fallthrough]];
      default:
        // Skipping to the next space gives one error for the whole word: "+X-Y" is reported once,
        // at X.
        report(ErrInvalidSwitch, static_cast<unsigned>(i + 1));
        while (i < t.size() && t[i] != ' ') ++i;
        break;
    }
  }
}

// The symbol file shares the listing's directory, and ".sym" is added whatever the base name looks
// like. With base "PROG" and object device "OUT:" the object file is "OUT/PROG.OBJ".
__attribute__((weak)) void deriveOutputNames(const Options& options, FileNames& names) {
  names.listingName =
      directoryOf(options.listingDevice) + withExtension(names.baseName, ".LST", ".lst");
  names.symbolFileName = directoryOf(options.listingDevice) + names.baseName + ".sym";
  names.objectName =
      directoryOf(options.objectDevice) + withExtension(names.baseName, ".OBJ", ".obj");
}

}  // namespace asm180::driver
