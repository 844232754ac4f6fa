// Projects for the run in memory, and what the command line writes of the same run, worked
// out from an analysis as the gnu form, the cross-reference and the debugging file lay it out.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/memory_files.h"
#include "test_support.h"

namespace asm180::analysis::test {

// Files by name, the main source first.
using Project = std::vector<std::pair<std::string, std::string>>;

// Includes two deep (one of them missing, by sinclude), a macro calling a macro, a set symbol
// set twice, an error inside an included file, one inside an expansion and one that only
// pass 2 finds, a data statement of two listing lines.
inline const Project kProject = {
    {"main.asm",
     "; main.asm\n"                            // 1
     "include(defs.inc)dnl\n"                  // 2
     "define(`INNER', `LD      A,$1')dnl\n"    // 3
     "define(`OUTER', `INNER($1)\n"            // 4
     "        INNER(300)')dnl\n"               // 5
     "        .ORG    100H\n"                  // 6
     "START:  LD      HL,TABLE\n"              // 7
     "        .SET    COUNT,2\n"               // 8
     "        OUTER(COUNT)\n"                  // 9
     "        .SET    COUNT,COUNT+5\n"         // 10
     "        LD      B,COUNT\n"               // 11
     "        LD      C,LATER\n"               // 12
     "        JP      START\n"                 // 13
     "TABLE:  .DB     1,2,3,4,5,6,7,8,9,10\n"  // 14
     "        .EQU    LATER,400\n"             // 15
     "        .END    START\n"},               // 16
    {"defs.inc",
     "; defs.inc\n"
     "include(ports.inc)dnl\n"
     "sinclude(optional.inc)dnl\n"
     "        .EQU    WIDTH,8\n"},
    {"ports.inc",
     "        .EQU    PORT,10H\n"
     "        ORG     0\n"},
};

inline void putInto(OverlayFileSystem& files, const Project& project) {
  for (const auto& [name, text] : project) files.setText(name, text);
}

inline void writeInto(const asm180::test::TempDir& dir, const Project& project) {
  for (const auto& [name, text] : project) {
    if (size_t slash = name.rfind('/'); slash != std::string::npos)
      std::filesystem::create_directories(dir.file(name.substr(0, slash)));
    asm180::test::writeFile(dir.file(name), text);
  }
}

inline Analysis analyzeInMemory(const Project& project, std::vector<std::string> arguments = {}) {
  OverlayFileSystem files;
  putInto(files, project);
  return analyze(files, AnalysisRequest{project.front().first, std::move(arguments)});
}

inline std::string lineText(const Analysis& a, const Place& place) {
  if (place.file == kCommandLine) return "<command line>";
  if (place.file == kNoFile) return "-";
  return std::string(a.fileName(place)) + ":" + std::to_string(place.line);
}

// The lines --diagnostics=gnu writes on standard error: each line at its place, and before a
// line in another opening of a file than the line before, the chain of its includes.
inline std::string gnuText(const Analysis& a) {
  std::string out;
  uint32_t lastInclusion = kNoFile;
  auto line = [&](const Place& place, report::Severity severity, const std::string& text) {
    std::string locus = "asm180";
    if (place.file == kCommandLine) {
      locus = "<command line>";
    } else if (place.file != kNoFile) {
      if (place.inclusion != lastInclusion) {
        lastInclusion = place.inclusion;
        const std::vector<Place> chain = a.includedFrom(place);
        for (size_t k = 0; k < chain.size(); ++k)
          out += std::string(k == 0 ? "In file included from " : "                 from ") +
                 lineText(a, chain[k]) + (k + 1 < chain.size() ? ",\n" : ":\n");
      }
      locus = std::string(a.fileName(place));
      if (place.line != 0) locus += ":" + std::to_string(place.line);
      if (place.line != 0 && place.column != 0) locus += ":" + std::to_string(place.column);
    }
    const char* severityText = severity == report::Severity::Error     ? "error: "
                               : severity == report::Severity::Warning ? "warning: "
                                                                       : "note: ";
    out += locus + ": " + severityText + text + "\n";
  };
  for (const Diagnostic& d : a.diagnostics) {
    line(d.place, d.severity, d.text);
    for (const Note& n : d.notes) line(n.place, report::Severity::Note, n.text);
  }
  return out;
}

// The symbols of the listing's table: defined, and not segments.
inline bool listed(const Symbol& s) {
  return s.defined && s.kind != SymbolKind::Segment;
}

// The cross-reference: each symbol with its value, its first definition and every line that
// uses it, each once.
inline std::string xrefText(const Analysis& a) {
  std::string out;
  for (const Symbol& s : a.symbols) {
    if (!listed(s)) continue;
    char head[32];
    std::snprintf(head, sizeof head, "%-8s %04X ", s.name.c_str(), static_cast<unsigned>(s.value));
    out += head;
    out += s.definitions.empty() ? "-" : lineText(a, s.definitions.front().place);
    std::set<std::string> seen;
    for (const Place& use : s.uses)
      if (seen.insert(lineText(a, use)).second) out += " " + lineText(a, use);
    out += seen.empty() ? " unused\n" : "\n";
  }
  return out;
}

// The debugging file's records of instructions (T), in order, and of labels (L), sorted,
// without their macro definitions: FILE|LINE|VALUE|TYPE, and the label's name. An instruction
// is a statement placed at a column; a data directive stands at its line as a whole.
inline std::vector<std::string> traceRecords(const Analysis& a) {
  std::vector<std::string> instructions, labels;
  for (const Statement& s : a.statements)
    if (s.place.column != 0)
      instructions.push_back(std::string(a.fileName(s.place)) + "|" + std::to_string(s.place.line) +
                             "|" + std::to_string(s.address) + "|T");
  for (const Symbol& s : a.symbols) {
    if (!listed(s) || s.definitions.empty()) continue;
    const Place& at = s.definitions.front().place;
    labels.push_back(std::string(a.fileName(at)) + "|" + std::to_string(at.line) + "|" +
                     std::to_string(s.value) + "|L," + s.name + ",");
  }
  std::sort(labels.begin(), labels.end());
  instructions.insert(instructions.end(), labels.begin(), labels.end());
  return instructions;
}

// The same records read from a debugging file, in the order of the analysis' own: its lines
// of types T and L, as FILE|LINE|VALUE|TYPE.
inline std::vector<std::string> traceRecordsOf(const std::string& sld) {
  std::vector<std::string> instructions, labels;
  size_t start = 0;
  while (start < sld.size()) {
    size_t end = sld.find('\n', start);
    if (end == std::string::npos) end = sld.size();
    std::vector<std::string> fields;
    const std::string line = sld.substr(start, end - start);
    size_t from = 0;
    for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      fields.push_back(line.substr(from, bar - from));
    fields.push_back(line.substr(from));
    start = end + 1;
    if (fields.size() < 8) continue;
    const std::string record = fields[0] + "|" + fields[1] + "|" + fields[5] + "|" + fields[6];
    if (fields[6] == "T") instructions.push_back(record);
    if (fields[6] == "L") labels.push_back(record + fields[7]);
  }
  std::sort(labels.begin(), labels.end());
  instructions.insert(instructions.end(), labels.begin(), labels.end());
  return instructions;
}

}  // namespace asm180::analysis::test
