// The settings of a run that the options of this host choose. The driver fills them before
// anything is read or written; every phase reads them and none changes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// How the gnu form counts a column.
enum class ColumnUnit : uint8_t {
  Byte,     // a byte is one column, a tab too
  Display,  // as a terminal shows the line: tabs to multiples of 8, wide characters two
};

// A macro that the build defines before the first line of the source.
struct CommandLineDefine {
  std::string name;  // as typed
  std::string text;  // the body, byte for byte
  bool operator==(const CommandLineDefine&) const = default;
};

struct Settings {
  DiagnosticsForm diagnostics = DiagnosticsForm::Classic;
  ColorMode color = ColorMode::Auto;
  bool quiet = false;  // no banner and no progress lines
  ColumnUnit columnUnit = ColumnUnit::Byte;
  // Where include and sinclude look for a relative name that is not found as written, after
  // the directory of the including file; in the order given.
  std::vector<std::string> includeDirs{};
  std::vector<CommandLineDefine> defines{};  // in the order given
  std::string outputFile{};                  // the object file, or empty for the derived name
  std::string depFile{};                     // the make rule of the run, or empty for none
  std::vector<std::string> depTargets{};     // its targets, or empty for the object file(s)
  bool depPhony = false;                     // an empty rule for each included file
  // Binary images of the object files (--bin): binFile names the one image, or is empty for
  // names made from the object files'. Each covers the lowest to the highest address written,
  // or exactly binRange when it is given, and holds fill wherever nothing is written.
  bool binImage = false;
  std::string binFile{};
  std::optional<uint8_t> fill{};  // 0xFF (an erased EPROM) when not given
  struct AddressRange {
    uint32_t start = 0;  // the first address
    uint32_t end = 0;    // the address after the last, at most 65536
    bool operator==(const AddressRange&) const = default;
  };
  std::optional<AddressRange> binRange{};
  // The source-level debugging file (--sld) and the cross-reference (--xref); each file name
  // empty for the one made from the object file's or the listing's.
  bool sld = false;
  std::string sldFile{};
  bool xref = false;
  std::string xrefFile{};
  // The undocumented Z80 instructions (--undocumented), which the HD64180 traps.
  bool undocumented = false;
  bool operator==(const Settings&) const = default;
};

}  // namespace asm180
