// The command grammar: switches and file names, shared by the command line, the prompt and
// the switch lines inside a source.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "driver/options.h"

namespace asm180::driver {

enum class CommandMode { Command, Source };

// Driver message numbers; in source mode the assembler reports them as its own
// messages 31, 32, 43, 44 and 46.
enum CommandError : uint8_t {
  ErrDeviceBeforePath = 1,
  ErrSourceAlreadySpecified = 2,
  ErrInvalidSwitch = 3,
  ErrImproperValue = 4,
  ErrInvalidMachineLevel = 5,
};

// Receives each error with the 1-based position i in the command text.
using CommandErrorSink = std::function<void(CommandError error, unsigned position)>;

// Parses commandText (at most 255 characters are used) and applies it to the options and names.
void scanCommand(std::string_view commandText, CommandMode mode, Options& options,
                 FileNames& names, const CommandErrorSink& report);

// Derives listingName, symbolFileName and objectName from baseName and the devices.
void deriveOutputNames(const Options& options, FileNames& names);

}  // namespace asm180::driver
