// The command grammar: switches and file names, shared by the command line, the prompt and
// the switch lines inside a source; and the names of the files a run reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "settings/options.h"
#include "settings/settings.h"

namespace asm180::settings {

enum class CommandMode { Command, Source };

// Driver message numbers; in source mode the assembler reports them as its own messages of
// the same texts ("device must come before path" ... "invalid machine level").
enum CommandError : uint8_t {
  ErrDeviceBeforePath = 1,
  ErrSourceAlreadySpecified = 2,
  ErrInvalidSwitch = 3,
  ErrImproperValue = 4,
  ErrInvalidMachineLevel = 5,
};

// The text of a command error as stored, severity letter first ("Einvalid switch option");
// "E" for a number that is none.
std::string_view commandErrorText(uint8_t error);

// The two built-in default bytes (assembleEnabled, macroEnabled) read from the constant data
// where they follow the marker "default:".
bool defaultAssembleEnabled();
bool defaultMacroEnabled();

// Receives each error with the 1-based position i in the command text.
using CommandErrorSink = std::function<void(CommandError error, unsigned position)>;

// Parses commandText and applies it to the options and names. The callers keep the text to
// 255 characters where the grammar limits it (the prompt and the switch line of a source);
// longer program arguments are parsed whole. In source mode the names are never changed.
void scanCommand(std::string_view commandText, CommandMode mode, Options& options, FileNames& names,
                 const CommandErrorSink& report);
// A switch line of a source (.COMMAND): the grammar in source mode, which changes switches only.
void scanSwitchLine(std::string_view switchText, Options& options, const CommandErrorSink& report);

// Derives listingName, symbolFileName and objectName from baseName and the devices; the
// object file named by the build (objectNameGiven) takes the place of the derived one.
void deriveOutputNames(const Options& options, FileNames& names);

// The directory a device text names, relative to the current directory: "out:" is "out/",
// "a:b:" is "a/b/", and "" or ":" is the current directory itself (""). On a host with drive
// letters a first device of one letter is the drive: "c:" stays "c:", "c:out:" is "c:out\".
std::string deviceDirectory(std::string_view device);

// Where the file's own name begins in a name: after its last "/" or "\", or where the host
// has drive letters, after a leading "X:" ("c:prog.asm").
size_t fileNameStart(std::string_view name);

// name + extension, the extension in upper case when name has no lower-case letter and in
// lower case otherwise (extension is given in upper case, for example ".LST").
std::string withDefaultExtension(std::string_view name, std::string_view extension);

// name with its extension (from the last "." after the first character of its file name)
// replaced by extension, cased as withDefaultExtension cases it for the file name without
// its extension: prog.obj gives prog.bin, out/PROG.HEX gives out/PROG.BIN, CODE.SEG CODE.BIN.
std::string withExtensionReplaced(std::string_view name, std::string_view extension);

// The names of the files the options add: the image of an object file (--bin), the source-level
// debugging file and the cross-reference, each as the option names it or made from the names
// of the run.
std::string imageName(const Settings& settings, std::string_view objectFile);
std::string sldName(const Settings& settings, const FileNames& names);
std::string xrefName(const Settings& settings, const FileNames& names);

// After a scan in command mode: turns the collected sourceName into the full name of the
// file (device directory, path with "/" separators, ".ASM" unless addDefaultExtension is
// false or the name has an extension) and derives baseName and assemblerInputName.
void deriveSourceNames(const Options& options, FileNames& names, bool addDefaultExtension = true);

// Finds the source file: sourceName itself, or else the one file in its directory whose name
// matches it without regard to case, in which case sourceName, baseName and
// assemblerInputName are derived again from the file found. Returns false when neither exists.
bool locateSource(host::FileSystem& fs, const Options& options, FileNames& names);

}  // namespace asm180::settings
