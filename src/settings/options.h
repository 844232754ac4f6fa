// The switches of a run and the names of its files.
#pragma once

#include <cstdint>
#include <string>

namespace asm180::settings {

struct Options {
  bool macroEnabled = true;     // sign of M, command mode only
  bool assembleEnabled = true;  // sign of A, command mode only
  int16_t maxMachineLevel = 1;
  int16_t MachineLevel = 1;        // digit after M
  int16_t pageLength = 66;         // H
  int16_t pageWidth = 132;         // W
  bool listingRequested = true;    // L in command mode: produce the listing file
  bool listingOn = true;           // L: source lines are currently listed
  bool symbolFileEnabled = false;  // D
  bool symbolTableListed = true;   // S
  bool listingFixedByCommandLine = false;
  bool commandLinePhase = true;
  bool useProgramArguments = true;
  uint16_t objectFormat = 0;     // 0 Intel HEX, 1 Motorola S-records
  bool singleObjectFile = true;  // O
  // Device texts as typed, each ending in ":" (for example "out:"); deviceDirectory() turns
  // one into the directory it names.
  std::string listingDevice;      // P
  std::string macroOutputDevice;  // T
  std::string objectDevice;       // V
  bool operator==(const Options&) const = default;
};

struct FileNames {
  std::string sourceName;    // as opened: device, directory and extension included
  std::string sourceDevice;  // as typed, with its ":"
  std::string sourcePath;    // as typed, up to and including the last "\" or "/"
  std::string baseName;
  std::string assemblerInputName;
  std::string listingName;
  std::string symbolFileName;
  std::string objectName;
  // The object file as the build names it (--output), which objectName then is; or empty.
  std::string objectNameGiven;
  // Working state of the command parser that outlives one scan.
  std::string nameDevice;
  std::string namePath;
  bool sourceSpecified = false;
  bool operator==(const FileNames&) const = default;
};

}  // namespace asm180::settings
