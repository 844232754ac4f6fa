#include "assemble.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "asm/assembler.h"
#include "asm/diagnostics.h"
#include "assemble_in_dir.h"
#include "linemap/line_map.h"
#include "outputs/file_outputs.h"
#include "report/report.h"
#include "settings/command.h"
#include "settings/options.h"
#include "test_support.h"

namespace asm180::test {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw std::runtime_error(std::string("not a hexadecimal digit in the object file: ") + c);
}

uint8_t hexByte(const std::string& line, size_t at) {
  if (at + 2 > line.size()) throw std::runtime_error("object record too short: " + line);
  return static_cast<uint8_t>(hexDigit(line[at]) * 16 + hexDigit(line[at + 1]));
}

// Collects the data bytes and the end address of Intel HEX or Motorola S-record text.
void parseObject(const std::string& text, Assembly& out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;  // segment files begin with an empty line
    size_t count = 0, dataAt = 0;
    bool end = false;
    uint16_t address = 0;
    if (line[0] == ':') {
      count = hexByte(line, 1);
      address = static_cast<uint16_t>(hexByte(line, 3) << 8 | hexByte(line, 5));
      end = hexByte(line, 7) == 1;
      dataAt = 9;
    } else if (line[0] == 'S' && line.size() > 2) {
      count = hexByte(line, 2) - 3u;
      address = static_cast<uint16_t>(hexByte(line, 4) << 8 | hexByte(line, 6));
      end = line[1] == '9';
      dataAt = 8;
    } else {
      throw std::runtime_error("not an object record: " + line);
    }
    if (end) {
      out.endAddress = address;
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      uint8_t b = hexByte(line, dataAt + 2 * i);
      out.bytes.push_back(b);
      out.placed.emplace_back(static_cast<uint16_t>(address + i), b);
    }
  }
}

uint8_t messageNumber(const std::string& text) {
  for (size_t n = 1; n < MessageTable.size(); ++n)
    if (MessageTable[n].substr(1) == text) return static_cast<uint8_t>(n);
  throw std::runtime_error("no message with the text: " + text);
}

// The console forms of both passes:
//  " ***** TEXT in line NNNNNN,column=CCC" and "TEXT on line:NNNNNN column:C".
void parseDiagnostics(const std::string& console, Assembly& out) {
  std::istringstream in(console);
  std::string line;
  while (std::getline(in, line)) {
    const std::string pass1 = " ***** ";
    if (line.rfind(pass1, 0) == 0) {
      size_t at = line.rfind(" in line ");
      size_t comma = line.rfind(",column=");
      if (at == std::string::npos || comma == std::string::npos || comma < at) continue;
      Diagnostic d;
      d.message = messageNumber(line.substr(pass1.size(), at - pass1.size()));
      d.line = static_cast<uint32_t>(std::stoul(line.substr(at + 9, comma - at - 9)));
      d.column = static_cast<uint8_t>(std::stoul(line.substr(comma + 8)));
      out.diagnostics.push_back(d);
      continue;
    }
    size_t at = line.rfind(" on line:");
    size_t col = line.rfind(" column:");
    if (at == std::string::npos || col == std::string::npos || col < at) continue;
    Diagnostic d;
    d.message = messageNumber(line.substr(0, at));
    d.line = static_cast<uint32_t>(std::stoul(line.substr(at + 9, col - at - 9)));
    d.column = static_cast<uint8_t>(std::stoul(line.substr(col + 8)));
    d.pass2 = true;
    out.diagnostics.push_back(d);
  }
}

std::string readIfExists(const std::string& path) {
  return fileExists(path) ? readFile(path) : std::string();
}

// Assembles dir/PROG.ASM in-process, as the driver would after accepting the switches, and
// leaves every output in dir.
struct DirRun {
  settings::FileNames names;
  AssemblerPhaseResult result;
  std::string console;
};

DirRun runInDir(const TempDir& dir, const std::string& source, const std::string& switches,
                const std::string& stamp, const Settings& settings = {}) {
  writeFile(dir.file("PROG.ASM"), source);
  setModificationTime(dir.file("PROG.ASM"), 2026, 12, 1, 14, 5, 9);
  ChangeDir cd(dir.path());

  settings::Options options;
  DirRun run;
  settings::FileNames& names = run.names;
  names.sourceName = "PROG.ASM";
  names.baseName = "PROG";
  names.assemblerInputName = "PROG.ASM";
  names.sourceSpecified = true;
  settings::scanCommand(switches, settings::CommandMode::Command, options, names,
                        [&](settings::CommandError error, unsigned position) {
                          throw std::runtime_error("switch error " + std::to_string(error) +
                                                   " at " + std::to_string(position) + " in \"" +
                                                   switches + "\"");
                        });
  // As the driver does once it has accepted the command.
  options.listingOn = options.listingRequested;
  options.commandLinePhase = false;

  TestHost host;
  linemap::LineMap map(&host.host.fs);
  report::Reporter reporter(host.host.console, settings, map);
  const OutputList outputs = fileOutputs(host.host.fs, settings, map, names.sourceName);
  run.result = runAssembler(host.host, options, names, stamp, /*macroPhaseRan=*/false, reporter,
                            outputs.list());
  run.console = host.console.out;
  return run;
}

}  // namespace

std::string messageText(unsigned message) {
  return std::string(storedText(message).substr(1));
}

Assembly assemble(const std::string& source, const std::string& switches) {
  return assemble(source, switches, Settings{});
}

Assembly assemble(const std::string& source, const std::string& switches,
                  const Settings& settings) {
  TempDir dir;
  const std::string stamp =
      " File: PROG.ASM Created: 12/01/2026 14:05:09 Assembled: 12/22/2026  9:05:07";
  DirRun run = runInDir(dir, source, switches, stamp, settings);
  const settings::FileNames& names = run.names;
  ChangeDir cd(dir.path());

  Assembly out;
  out.console = run.console;
  out.errorCount = run.result.diagnostics;
  parseDiagnostics(out.console, out);
  out.listing = readIfExists(names.listingName.empty() ? "PROG.LST" : names.listingName);
  out.symbolFile = readIfExists(names.symbolFileName.empty() ? "PROG.sym" : names.symbolFileName);
  std::string objectName = names.objectName.empty() ? "PROG.OBJ" : names.objectName;
  if (fileExists(objectName)) {
    out.object = readFile(objectName);
  } else {
    // One file per segment: all of them, in name order.
    for (const std::string& name : listDir("."))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".SEG") == 0)
        out.object += readFile(name);
  }
  parseObject(out.object, out);
  return out;
}

DirAssembly assembleInDir(const TempDir& dir, const std::string& source,
                          const std::string& switches) {
  DirRun run = runInDir(dir, source, switches, "");
  return DirAssembly{run.result.diagnostics, run.console};
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[4];
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    std::snprintf(digits, sizeof digits, "%02X", b);
    text += digits;
  }
  return text;
}

}  // namespace asm180::test
