// The command grammar and the derivation of the file names of a run.
#include "settings/command.h"

#include <string>

namespace asm180::settings {

// The marker and the two default bytes (assembleEnabled, then macroEnabled) lie together in
// the program's constant data, where they can be patched in the executable. The object is
// volatile so that the compiler neither folds the bytes into the code nor drops the array.
extern const volatile uint8_t kPhaseDefaults[10];
[[gnu::used]] const volatile uint8_t kPhaseDefaults[10] = {'d', 'e', 'f', 'a', 'u',
                                                           'l', 't', ':', 1,   1};

bool defaultAssembleEnabled() {
  return kPhaseDefaults[8] != 0;
}
bool defaultMacroEnabled() {
  return kPhaseDefaults[9] != 0;
}

namespace {

constexpr std::string_view kCommandErrors[] = {
    "Edevice must come before path",   "Esource file already specified", "Einvalid switch option",
    "Eimproper value on command line", "Einvalid machine level",
};

// Characters are classified upper-cased, but every text is stored as the user typed it.
// Only ASCII letters fold: bytes above 127 are never name, device or switch characters.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char u) {
  return u >= 'A' && u <= 'Z';
}
bool isSeparator(char c) {
  return c == '\\' || c == '/';
}
bool isNameChar(char u) {
  return u == '.' || isDigit(u) || isLetter(u) || isSeparator(u);
}
bool isDeviceChar(char u) {
  return isDigit(u) || isLetter(u);
}
bool isSign(char c) {
  return c == '+' || c == '-';
}

bool hasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (upper(a[k]) != upper(b[k])) return false;
  return true;
}

// A typed directory part as the host writes it: a backslash becomes "/" where that is the
// separator, and stays where the host takes both.
std::string withSeparators(std::string_view text) {
  std::string out(text);
  if (host::nameSyntax().separator == '/')
    for (char& c : out)
      if (c == '\\') c = '/';
  return out;
}

// The base name of a file name: without its extension, unless the last "." is the first
// character or follows another "." (".prog" and "prog.." are their own base names).
std::string baseOf(std::string_view file) {
  size_t k = file.rfind('.');
  if (k == std::string_view::npos || k == 0 || file[k - 1] == '.') return std::string(file);
  return std::string(file.substr(0, k));
}

// Directory of the source: the device's directory, then the typed path. "b:\src\" is b/src/:
// the root of a device that is a directory is that directory. A drive keeps its root:
// "b:\src\" is then b:\src\ and "b:src\" the directory src of drive b's current one.
std::string sourceDirectory(const FileNames& names) {
  std::string device = deviceDirectory(names.sourceDevice);
  std::string path = withSeparators(names.sourcePath);
  if (!device.empty() && device.back() != ':') {
    size_t skip = path.find_first_not_of("/\\");
    path.erase(0, skip == std::string::npos ? path.size() : skip);
  }
  return device + path;
}

// One scan of a command text. Positions are 1-based as in the grammar; the text carries one
// appended blank, and every position past its end reads as a blank, so a switch that takes
// the last character (A or M at the very end) still ends the name before it.
class Scanner {
 public:
  // names is null in source mode, which never changes a name.
  Scanner(std::string_view text, CommandMode mode, Options& options, FileNames* names,
          const CommandErrorSink& report)
      : text_(text), mode_(mode), options_(options), names_(names), report_(report) {
    text_ += ' ';
    length_ = text_.size();
  }

  void run() {
    while (i_ < length_) {
      backslashPos_ = 0;
      skipBlanksAndTabs();
      char c = upper(at(i_));
      if (isLetter(c) || isSeparator(c) || c == '.') {
        collectName();
      } else if (isSign(c)) {
        parseSwitchGroups();
      } else if (c == ';') {
        i_ = length_;  // the rest is a comment
      } else if (c != ' ') {
        report(ErrImproperValue, i_);
        ++i_;
      }
    }
  }

 private:
  char at(size_t position) const {
    return position >= 1 && position <= length_ ? text_[position - 1] : ' ';
  }
  void report(CommandError error, size_t position) {
    if (report_) report_(error, static_cast<unsigned>(position));
  }
  void skipBlanksAndTabs() {
    while (i_ < length_ && (at(i_) == ' ' || at(i_) == '\t')) ++i_;
  }

  void collectName() {
    std::string word;
    while (i_ <= length_ && isNameChar(upper(at(i_)))) {
      if (isSeparator(at(i_))) backslashPos_ = word.size() + 1;
      word += at(i_);
      ++i_;
      if (isSign(at(i_))) parseSwitchGroups();
    }
    // A blank after the word ends it as a name even when something other than a switch
    // follows: "a b" names a and then b, which draws "source file already specified".
    bool blankFollowed = false;
    while (at(i_) == ' ' && i_ < length_) {
      blankFollowed = true;
      ++i_;
      if (isSign(at(i_))) parseSwitchGroups();
    }
    char c = at(i_);
    if (c == ':') {
      if (backslashPos_ != 0) report(ErrDeviceBeforePath, i_);
      // On a source line a device has no effect.
      if (mode_ == CommandMode::Command) names_->nameDevice = word + ":";
      text_[i_ - 1] = ' ';  // the name written after the device is collected next
    } else if (c == ' ' || c == ';' || blankFollowed) {
      takeSourceName(std::move(word));
    }
    // Anything else (a tab, for example) drops the word.
  }

  void takeSourceName(std::string word) {
    // The driver has always named the source before a switch line of the source is read.
    if (mode_ == CommandMode::Source || names_->sourceSpecified) {
      report(ErrSourceAlreadySpecified, i_);
      return;
    }
    FileNames& names = *names_;
    names.sourceSpecified = true;
    if (backslashPos_ != 0) {
      names.namePath = word.substr(0, backslashPos_);
      word.erase(0, backslashPos_);
    }
    names.sourcePath = names.namePath;
    names.sourceName = std::move(word);
    names.sourceDevice = names.nameDevice;
  }

  // One switch group and every group that follows it directly ("+L-S", "+L -S", "+ L").
  void parseSwitchGroups() {
    do {
      bool on = at(i_) == '+';
      ++i_;
      skipBlanksAndTabs();
      applySwitch(upper(at(i_)), on);
      ++i_;
      skipBlanksAndTabs();
    } while (isSign(at(i_)));
  }

  // Leaves i on the last character that belongs to the switch.
  void applySwitch(char letter, bool on) {
    bool command = mode_ == CommandMode::Command;
    switch (letter) {
      case 'A':
        if (command) options_.assembleEnabled = on;
        ++i_;
        if (upper(at(i_)) == 'M') options_.objectFormat = 1;
        if (upper(at(i_)) == 'I') options_.objectFormat = 0;
        return;
      case 'D': options_.symbolFileEnabled = on; return;
      case 'H': options_.pageLength = readNumber(); return;
      case 'W': options_.pageWidth = readNumber(); return;
      case 'L':
        if (command) {
          options_.listingFixedByCommandLine = true;
          options_.listingRequested = on;
          options_.listingOn = on;
        } else if (!options_.listingFixedByCommandLine) {
          options_.listingOn = on;
        }
        return;
      case 'M': {
        if (command) options_.macroEnabled = on;
        ++i_;
        auto level = static_cast<int16_t>(static_cast<uint8_t>(at(i_)) - '0');
        // Levels run from 0 to maxMachineLevel; a blank or sign after M is no level at all.
        if (level > options_.maxMachineLevel || level < 0)
          report(ErrInvalidMachineLevel, i_);
        else
          options_.MachineLevel = level;
        return;
      }
      case 'O': options_.singleObjectFile = on; return;
      case 'P': readDevice(options_.listingDevice); return;
      case 'S': options_.symbolTableListed = on; return;
      case 'T':
        if (command) {
          readDevice(options_.macroOutputDevice);
          return;
        }
        break;  // not accepted on a source line
      case 'V': readDevice(options_.objectDevice); return;
      default: break;
    }
    while (at(i_) != ' ') ++i_;
    --i_;
    report(ErrInvalidSwitch, i_);
  }

  // Decimal digits after H or W, in 16-bit arithmetic that wraps; no digits give 0.
  int16_t readNumber() {
    ++i_;
    uint16_t value = 0;
    while (isDigit(at(i_))) {
      value = static_cast<uint16_t>(value * 10u + static_cast<uint16_t>(at(i_) - '0'));
      ++i_;
    }
    --i_;
    return static_cast<int16_t>(value);
  }

  // A device text for P, T or V, appended to what the command already gave.
  void readDevice(std::string& device) {
    ++i_;
    while (isDeviceChar(upper(at(i_)))) {
      device += at(i_);
      ++i_;
    }
    if (at(i_) != ':') --i_;
    device += ':';
  }

  std::string text_;
  size_t length_ = 0;
  size_t i_ = 1;
  size_t backslashPos_ = 0;
  CommandMode mode_;
  Options& options_;
  FileNames* names_;
  const CommandErrorSink& report_;
};

}  // namespace

std::string_view commandErrorText(uint8_t error) {
  if (error < 1 || error > std::size(kCommandErrors)) return "E";
  return kCommandErrors[error - 1];
}

void scanCommand(std::string_view commandText, CommandMode mode, Options& options, FileNames& names,
                 const CommandErrorSink& report) {
  Scanner(commandText, mode, options, mode == CommandMode::Command ? &names : nullptr, report)
      .run();
}

void scanSwitchLine(std::string_view switchText, Options& options, const CommandErrorSink& report) {
  Scanner(switchText, CommandMode::Source, options, nullptr, report).run();
}

std::string deviceDirectory(std::string_view device) {
  const host::NameSyntax syntax = host::nameSyntax();
  std::string directory;
  size_t start = 0;
  while (start < device.size()) {
    size_t colon = device.find(':', start);
    if (colon == std::string_view::npos) colon = device.size();
    std::string_view part = device.substr(start, colon - start);
    // Only the first device can be a drive; each later one is a directory in it.
    if (syntax.driveLetters && directory.empty() && part.size() == 1 && isLetter(upper(part[0])))
      directory = std::string(part) + ":";
    else if (!part.empty())
      directory += withSeparators(part) + syntax.separator;
    start = colon + 1;
  }
  return directory;
}

size_t fileNameStart(std::string_view name) {
  size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) return separator + 1;
  bool drive = host::nameSyntax().driveLetters && name.size() >= 2 && name[1] == ':' &&
               isLetter(upper(name[0]));
  return drive ? 2 : 0;
}

std::string withDefaultExtension(std::string_view name, std::string_view extension) {
  std::string out(name);
  if (hasLowerCase(name))
    for (char c : extension) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  else
    out += extension;
  return out;
}

std::string withExtensionReplaced(std::string_view name, std::string_view extension) {
  const size_t fileStart = fileNameStart(name);
  std::string_view file = name.substr(fileStart);
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(name.substr(0, fileStart)) + withDefaultExtension(file, extension);
}

std::string imageName(const Settings& settings, std::string_view objectFile) {
  return settings.binFile.empty() ? withExtensionReplaced(objectFile, ".BIN") : settings.binFile;
}

std::string sldName(const Settings& settings, const FileNames& names) {
  return settings.sldFile.empty() ? withExtensionReplaced(names.objectName, ".SLD")
                                  : settings.sldFile;
}

std::string xrefName(const Settings& settings, const FileNames& names) {
  return settings.xrefFile.empty() ? withExtensionReplaced(names.listingName, ".XRF")
                                   : settings.xrefFile;
}

void deriveSourceNames(const Options& options, FileNames& names, bool addDefaultExtension) {
  std::string file = names.sourceName;
  names.baseName = baseOf(file);
  size_t k = file.rfind('.');
  if (addDefaultExtension && (k == std::string::npos || k == 0))
    file = withDefaultExtension(file, ".ASM");
  names.sourceName = sourceDirectory(names) + file;
  // Output names always get their extension, also for a base name such as my.prog.
  names.assemblerInputName =
      deviceDirectory(options.macroOutputDevice) + withDefaultExtension(names.baseName, ".MAC");
}

void deriveOutputNames(const Options& options, FileNames& names) {
  std::string listingDirectory = deviceDirectory(options.listingDevice);
  names.listingName = listingDirectory + withDefaultExtension(names.baseName, ".LST");
  names.symbolFileName = listingDirectory + names.baseName + ".sym";
  names.objectName =
      !names.objectNameGiven.empty()
          ? names.objectNameGiven
          : deviceDirectory(options.objectDevice) + withDefaultExtension(names.baseName, ".OBJ");
}

bool locateSource(host::FileSystem& fs, const Options& options, FileNames& names) {
  if (fs.exists(names.sourceName)) return true;
  std::string directory = names.sourceName.substr(0, fileNameStart(names.sourceName));
  std::string file = names.sourceName.substr(directory.size());
  if (file.empty()) return false;
  std::string found;
  int matches = 0;
  for (const std::string& entry : fs.listDirectory(directory)) {
    if (!equalsIgnoringCase(entry, file) || !fs.exists(directory + entry)) continue;
    found = entry;
    ++matches;
  }
  if (matches != 1) return false;
  // The outputs are named after the file actually found: PROG.ASM gives PROG.LST.
  names.sourceName = directory + found;
  names.baseName = baseOf(found);
  names.assemblerInputName =
      deviceDirectory(options.macroOutputDevice) + withDefaultExtension(names.baseName, ".MAC");
  return true;
}

}  // namespace asm180::settings
