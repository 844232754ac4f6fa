// The settings of a run that the options of this host choose. The driver fills them before
// anything is read or written; every phase reads them and none changes them.
#pragma once

#include <cstdint>

namespace asm180 {

enum class DiagnosticsForm : uint8_t {
  Classic,  // the console lines of each phase, on standard output
  Gnu,      // FILE:LINE:COLUMN: SEVERITY: TEXT on standard error, in the user's files
};

enum class ColorMode : uint8_t {
  Auto,  // when standard error is a terminal and NO_COLOR is unset or empty
  Always,
  Never,
};

struct Settings {
  DiagnosticsForm diagnostics = DiagnosticsForm::Classic;
  ColorMode color = ColorMode::Auto;
  bool quiet = false;  // no banner and no progress lines
  bool operator==(const Settings&) const = default;
};

}  // namespace asm180
