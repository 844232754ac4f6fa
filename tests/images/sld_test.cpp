// The source-level debugging file (--sld) of the real executable, read back by a small reader
// of the format as DeZog reads it, and checked against the object file, the listing and the
// user's own files of the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace asm180::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct SldRecord {
  std::string file;
  long line;
  std::string definitionFile;
  long definitionLine;
  long page;
  long value;
  std::string type;
  std::string data;
};

long decimal(const std::string& text) {
  EXPECT_TRUE(std::regex_match(text, std::regex("-?[0-9]+"))) << "not a decimal number: " << text;
  return std::atol(text.c_str());
}

// The version line, the keywords record, then records of eight fields.
std::vector<SldRecord> readSld(const std::string& text) {
  std::vector<std::string> lines = textLines(text);
  EXPECT_GE(lines.size(), 2u);
  if (lines.size() < 2) return {};
  EXPECT_EQ(lines[0], "|SLD.data.version|1");
  EXPECT_EQ(lines[1], "||K|KEYWORDS|WPMEM,LOGPOINT,ASSERTION");
  std::vector<SldRecord> records;
  for (size_t k = 2; k < lines.size(); ++k) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream in(lines[k] + "|");
    while (std::getline(in, field, '|')) f.push_back(field);
    EXPECT_EQ(f.size(), 8u) << lines[k];
    if (f.size() != 8) continue;
    records.push_back(SldRecord{f[0], decimal(f[1]), f[2], decimal(f[3]), decimal(f[4]),
                                decimal(f[5]), f[6], f[7]});
  }
  return records;
}

// The bytes of the data records of an Intel HEX file, by address.
std::map<unsigned, unsigned> readIntelHex(const std::string& text) {
  std::map<unsigned, unsigned> bytes;
  for (const std::string& line : textLines(text)) {
    if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
    const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
    const unsigned address = std::stoul(line.substr(3, 4), nullptr, 16);
    for (unsigned k = 0; k < count; ++k)
      bytes[(address + k) & 0xFFFF] = std::stoul(line.substr(9 + 2 * k, 2), nullptr, 16);
  }
  return bytes;
}

struct ListedLine {
  unsigned number;
  unsigned address;
  std::vector<unsigned> code;
  std::string text;  // the source text from position 30
};

struct Listing {
  std::vector<ListedLine> lines;            // the numbered lines
  std::map<std::string, unsigned> symbols;  // the symbol table
};

Listing readListing(const std::string& text) {
  Listing listing;
  const std::regex numbered("([0-9]{6}) ([0-9A-F]{4}) ([0-9A-F ]{16}) (.*)");
  const std::regex entry("([A-Z0-9_.$?@ ]{8})=([0-9A-F]{4})  ");
  for (std::string line : textLines(text)) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    std::smatch m;
    if (std::regex_match(line, m, numbered)) {
      ListedLine l{static_cast<unsigned>(std::stoul(m[1])),
                   static_cast<unsigned>(std::stoul(m[2], nullptr, 16)),
                   {},
                   m[4]};
      const std::string code = m[3];
      for (size_t k = 0; k + 1 < code.size() && code[k] != ' '; k += 2)
        l.code.push_back(std::stoul(code.substr(k, 2), nullptr, 16));
      listing.lines.push_back(l);
    } else if (line.rfind("Title:", 0) != 0) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), entry);
           it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        name.erase(name.find_last_not_of(' ') + 1);
        listing.symbols[name] = std::stoul((*it)[2], nullptr, 16);
      }
    }
  }
  return listing;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The operation of a source line: its first word after the labels.
std::string operationOf(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  while (in >> word)
    if (word.back() != ':') return upper(word);
  return "";
}

bool hasWord(const std::string& text, const std::string& word) {
  return std::regex_search(upper(text),
                           std::regex("(^|[^A-Z0-9_.])" + upper(word) + "($|[^A-Z0-9_.])"));
}

bool isEquateLine(const std::string& text) {
  return std::regex_search(upper(text), std::regex("\\.(EQU|SET|CEQU|CSET)\\b"));
}

// The user's files of a run, by name as the run names them, line by line from 1.
class UserFiles {
 public:
  explicit UserFiles(const std::string& dir) : dir_(dir) {}
  const std::vector<std::string>& lines(const std::string& file) {
    std::vector<std::string>& lines = files_[file];
    if (lines.empty()) lines = textLines(readFile(dir_ + "/" + file));
    return lines;
  }
  std::string line(const std::string& file, long number) {
    const std::vector<std::string>& all = lines(file);
    return number >= 1 && static_cast<size_t>(number) <= all.size() ? all[number - 1]
                                                                    : "(no such line)";
  }
  // The text of the define of a macro that begins on a line, up to the end of its body; and
  // the macro's name.
  std::string definition(const std::string& file, long number, std::string& name) {
    std::smatch m;
    std::string text = line(file, number);
    if (!std::regex_search(text, m, std::regex("define\\(`([A-Za-z_][A-Za-z0-9_]*)'"))) return "";
    name = m[1];
    const std::vector<std::string>& all = lines(file);
    for (size_t k = number; text.find("')dnl") == std::string::npos && k < all.size(); ++k)
      text += "\n" + all[k];
    return text;
  }

 private:
  std::string dir_;
  std::map<std::string, std::vector<std::string>> files_;
};

// Checks the debugging file of a run against its object file, listing and source files:
// one T record at the first byte of every instruction, at the line the listing shows for it
// (the line itself, or the call of the macro that made it, with the macro's define); one L
// record for every symbol of the symbol table, at its definition.
void checkDebuggingFile(const std::string& dir, const std::string& name,
                        const std::string& source) {
  const std::vector<SldRecord> records = readSld(readFile(dir + "/" + name + ".sld"));
  const std::map<unsigned, unsigned> object = readIntelHex(readFile(dir + "/" + name + ".obj"));
  const Listing listing = readListing(readFile(dir + "/" + name + ".lst"));
  UserFiles files(dir);

  std::map<unsigned, const ListedLine*> instructions;  // by the address of the first byte
  for (const ListedLine& l : listing.lines)
    if (!l.code.empty() && operationOf(l.text)[0] != '.') instructions[l.address] = &l;
  ASSERT_FALSE(instructions.empty());

  // The bodies of all macros of the files, for the code made by a macro that another calls.
  std::map<std::string, std::string> bodies;
  std::set<std::string> names;
  for (const SldRecord& r : records) {
    names.insert(r.file);
    if (!r.definitionFile.empty()) names.insert(r.definitionFile);
  }
  for (const std::string& file : names)
    for (size_t k = 1; k <= files.lines(file).size(); ++k) {
      std::string macro;
      std::string text = files.definition(file, static_cast<long>(k), macro);
      if (!text.empty()) bodies[macro] = text;
    }
  for (int round = 0; round < 8; ++round)  // what a body calls is part of what it makes
    for (auto& [macro, body] : bodies)
      for (const auto& [other, otherBody] : bodies)
        if (other != macro && hasWord(body, other) && body.find(otherBody) == std::string::npos)
          body += "\n" + otherBody;

  size_t zRecords = 0;
  std::set<unsigned> traced;
  std::set<std::string> labels;
  for (const SldRecord& r : records) {
    const std::string where = r.file + ":" + std::to_string(r.line);
    if (r.type == "Z") {
      ++zRecords;
      EXPECT_EQ(r.file, source);
      EXPECT_EQ(r.page, -1);
      EXPECT_EQ(r.value, -1);
      EXPECT_EQ(r.data, "pages.size:65536,pages.count:32,slots.count:1,slots.adr:0");
    } else if (r.type == "T") {
      EXPECT_EQ(r.page, 0) << where;
      EXPECT_EQ(r.data, "") << where;
      auto listed = instructions.find(static_cast<unsigned>(r.value));
      ASSERT_NE(listed, instructions.end()) << where << ": no instruction at " << r.value;
      EXPECT_TRUE(traced.insert(static_cast<unsigned>(r.value)).second) << "twice: " << r.value;
      const ListedLine& l = *listed->second;
      EXPECT_EQ(object.at(l.address), l.code[0]) << where;
      if (r.definitionFile.empty()) {
        EXPECT_EQ(r.definitionLine, 0) << where;
        EXPECT_EQ(files.line(r.file, r.line), l.text) << where << " for listing line " << l.number;
      } else {
        std::string macro;
        const std::string body = files.definition(r.definitionFile, r.definitionLine, macro);
        EXPECT_TRUE(hasWord(files.line(r.file, r.line), macro))
            << where << " does not call " << macro;
        EXPECT_TRUE(hasWord(bodies[macro], operationOf(l.text)))
            << macro << " makes no " << operationOf(l.text) << " (listing line " << l.number << ")";
      }
    } else if (r.type == "L") {
      ASSERT_TRUE(r.data.size() > 2 && r.data.front() == ',' && r.data.back() == ',') << r.data;
      const std::string symbol = r.data.substr(1, r.data.size() - 2);
      EXPECT_TRUE(labels.insert(symbol).second) << symbol << " twice";
      ASSERT_TRUE(listing.symbols.count(symbol)) << symbol << " is not in the symbol table";
      EXPECT_EQ(r.value, listing.symbols.at(symbol)) << symbol;
      const std::string& text = files.line(r.file, r.line);
      EXPECT_TRUE(hasWord(text, symbol)) << where << " does not define " << symbol;
      EXPECT_EQ(r.page, isEquateLine(text) ? -1 : 0) << where << " " << symbol;
    } else if (r.type == "K") {
      const std::string& text = files.line(r.file, r.line);
      EXPECT_EQ(r.page, 0) << where;
      EXPECT_NE(text.find(r.data), std::string::npos) << where << " has no comment " << r.data;
    } else {
      ADD_FAILURE() << "a record of type " << r.type;
    }
  }
  EXPECT_EQ(zRecords, 1u);
  std::set<unsigned> expected;
  for (const auto& [address, line] : instructions) expected.insert(address);
  EXPECT_EQ(traced, expected) << "one T record for every instruction";
  std::set<std::string> tableNames;
  for (const auto& [symbol, value] : listing.symbols) tableNames.insert(symbol);
  EXPECT_EQ(labels, tableNames) << "one L record for every symbol of the table";
}

TEST(DebuggingFile, OfTheMonitorExample) {
  TempDir dir;
  fs::copy_file(std::string(ASM180_SOURCE_DIR) + "/examples/monitor.asm", dir.file("monitor.asm"));
  RunResult r = runAsm180(dir.path(), {"--sld", "monitor"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  checkDebuggingFile(dir.path(), "monitor", "monitor.asm");
}

// Its code comes from macros (one calling another) and from included files.
TEST(DebuggingFile, OfAnExampleWhoseCodeComesFromMacrosAndIncludes) {
  TempDir dir;
  fs::copy(std::string(ASM180_SOURCE_DIR) + "/examples/debugging", dir.path(),
           fs::copy_options::recursive);
  RunResult r = runAsm180(dir.path(), {"--sld", "--bin", "counter"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  checkDebuggingFile(dir.path(), "counter", "counter.asm");
}

// Every field of each kind of record, worked out by hand for a small program.
TEST(DebuggingFile, RecordsOfASmallProgram) {
  TempDir dir;
  writeFile(dir.file("prog.asm"),
            "define(`TWICE', `INC A\n"  // 1
            " INC A')dnl\n"             // 2
            "include(io.inc)dnl\n"      // 3
            " .ORG 8000H\n"             // 4
            "START: TWICE\n"            // 5
            " OUT (PORT),A\n"           // 6
            " .DB 1\n"                  // 7
            "AFTER: .CEQU *\n");        // 8
  writeFile(dir.file("io.inc"), " .EQU PORT,10H\n");
  RunResult r = runAsm180(dir.path(), {"--quiet", "--sld=debug/prog.sld", "prog"}, "");
  EXPECT_EQ(r.status, 2) << "the directory of FILE must exist";
  std::filesystem::create_directory(dir.file("debug"));
  r = runAsm180(dir.path(), {"--quiet", "--sld=debug/prog.sld", "prog"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("debug/prog.sld")),
            "|SLD.data.version|1\n"
            "||K|KEYWORDS|WPMEM,LOGPOINT,ASSERTION\n"
            "prog.asm|0||0|-1|-1|Z|pages.size:65536,pages.count:32,slots.count:1,slots.adr:0\n"
            "io.inc|1||0|-1|16|L|,PORT,\n"
            "prog.asm|5||0|0|32768|L|,START,\n"
            "prog.asm|5|prog.asm|1|0|32768|T|\n"
            "prog.asm|5|prog.asm|1|0|32769|T|\n"
            "prog.asm|6||0|0|32770|T|\n"
            "prog.asm|8||0|-1|32773|L|,AFTER,\n");
}

// DeZog puts a label where its value says: for a label of a segment with an origin, the address
// of the object file, which its T records have too. An equate keeps its value.
TEST(DebuggingFile, ALabelOfASegmentIsAtItsAddressInTheObjectFile) {
  TempDir dir;
  writeFile(dir.file("seg.asm"),
            " .SEGMENT HIGH,0F000H\n"  // 1
            "START: NOP\n"             // 2
            " HIGH\n"                  // 3
            "FAR: LD A,1\n"            // 4
            "HERE: .CEQU *\n"          // 5
            " .SET COUNT,3\n"          // 6
            "NEXT: JP START\n");       // 7
  RunResult r = runAsm180(dir.path(), {"--quiet", "--sld", "seg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("seg.sld")),
            "|SLD.data.version|1\n"
            "||K|KEYWORDS|WPMEM,LOGPOINT,ASSERTION\n"
            "seg.asm|0||0|-1|-1|Z|pages.size:65536,pages.count:32,slots.count:1,slots.adr:0\n"
            "seg.asm|2||0|0|0|L|,START,\n"
            "seg.asm|2||0|0|0|T|\n"
            "seg.asm|4||0|0|61440|L|,FAR,\n"
            "seg.asm|4||0|0|61440|T|\n"
            "seg.asm|5||0|-1|2|L|,HERE,\n"
            "seg.asm|6||0|-1|3|L|,COUNT,\n"
            "seg.asm|7||0|0|61442|L|,NEXT,\n"
            "seg.asm|7||0|0|61442|T|\n");
}

// DeZog takes watchpoints, assertions and logpoints from the comments that hold its keywords,
// at the address of their statements: where a statement begins, or where it moves the counter
// to, in the object file.
TEST(DebuggingFile, ACommentWithAKeywordIsAtItsStatementsAddress) {
  TempDir dir;
  writeFile(dir.file("m.asm"),
            "; ASSERTION first line\n"                             // 1
            "define(`TRACE', `NOP ; LOGPOINT [T] in TRACE')dnl\n"  // 2
            " .SEGMENT HIGH,0F000H\n"                              // 3
            " .ORG 8000H ; WPMEM 8000H, 1\n"                       // 4
            "BUF: .DS 4 ; WPMEM, 4, w\n"                           // 5
            " LD A,1 ; LOGPOINT [X] A=1|B=2\n"                     // 6
            " NOP\t; ASSERTION A == 1\n"                           // 7
            " TRACE\n"                                             // 8
            "include(io.inc)dnl\n"                                 // 9
            " HIGH ; ASSERTION in HIGH\n"                          // 10
            " .DB \"x\n"                                           // 11
            "y\" ;WPMEM,2\n"                                       // 12
            " NOP ; wpmem WPMEMS NOWPMEM LOGPOINT: _ASSERTION\n"   // 13
            " .DB \"; WPMEM\"\n");                                 // 14
  writeFile(dir.file("io.inc"), " NOP ; ASSERTION B == 0\n");
  RunResult r = runAsm180(dir.path(), {"--quiet", "--sld", "m"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir.file("m.sld")),
            "|SLD.data.version|1\n"
            "||K|KEYWORDS|WPMEM,LOGPOINT,ASSERTION\n"
            "m.asm|0||0|-1|-1|Z|pages.size:65536,pages.count:32,slots.count:1,slots.adr:0\n"
            "m.asm|1||0|0|0|K|; ASSERTION first line\n"
            "m.asm|4||0|0|32768|K|; WPMEM 8000H, 1\n"
            "m.asm|5||0|0|32768|L|,BUF,\n"
            "m.asm|5||0|0|32768|K|; WPMEM, 4, w\n"
            "m.asm|6||0|0|32772|T|\n"
            "m.asm|6||0|0|32772|K|; LOGPOINT [X] A=1\n"  // a field ends at "|"
            "m.asm|7||0|0|32774|T|\n"
            "m.asm|7||0|0|32774|K|; ASSERTION A == 1\n"
            "m.asm|8|m.asm|2|0|32775|T|\n"
            "m.asm|8|m.asm|2|0|32775|K|; LOGPOINT [T] in TRACE\n"
            "io.inc|1||0|0|32776|T|\n"
            "io.inc|1||0|0|32776|K|; ASSERTION B == 0\n"
            "m.asm|10||0|0|61440|K|; ASSERTION in HIGH\n"
            "m.asm|12||0|0|61440|K|;WPMEM,2\n"
            "m.asm|13||0|0|61443|T|\n");
}

TEST(DebuggingFile, IsNamedAfterTheObjectFile) {
  struct Case {
    std::string source;
    std::vector<std::string> args;
    std::string sld;
  } cases[] = {
      {"prog.asm", {"--sld", "prog"}, "prog.sld"},
      {"PROG.ASM", {"--sld", "PROG"}, "PROG.SLD"},
      {"prog.asm", {"--sld", "+Vout:", "prog"}, "out/prog.sld"},
      {"prog.asm", {"--sld", "--output=out/rom.hex", "prog"}, "out/rom.sld"},
      // With segment files, one file for the whole program, named after the source.
      {"prog.asm", {"--sld", "-O", "prog"}, "prog.sld"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir.file("out"));
    writeFile(dir.file(c.source), " NOP\n .SEGMENT DATA,100H\n DATA\n NOP\n");
    RunResult r = runAsm180(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << r.out << r.err;
    ASSERT_TRUE(fileExists(dir.file(c.sld))) << c.args[1];
    const std::string sld = readFile(dir.file(c.sld));
    EXPECT_EQ(std::count(sld.begin(), sld.end(), '\n'), 5)
        << c.args[1] << sld;  // version, keywords, Z, two T
  }
}

TEST(DebuggingFile, BadUseStopsTheRunAndNothingIsLost) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--sld", "-A"}, "asm180: --sld: needs the assembler, which -A turns off\n"},
      {{"--sld="}, "asm180: --sld: invalid value ''; expected a file name, or no \"=\" at all\n"},
      {{"--sld=prog.obj"}, "asm180: --sld: 'prog.obj' is also the object file\n"},
      {{"--sld=prog.lst"}, "asm180: --sld: 'prog.lst' is also the listing\n"},
      {{"--sld=prog.asm"}, "asm180: --sld: 'prog.asm' is the source file\n"},
      {{"--sld", "--xref=prog.sld"}, "asm180: --sld: 'prog.sld' is also the cross-reference\n"},
      {{"--sld=x", "--sld=y"}, "asm180: --sld: given twice with different values\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("prog.asm"), " NOP\n");
    writeFile(dir.file("prog.sld"), "old");
    std::vector<std::string> args = c.args;
    args.push_back("prog");
    RunResult r = runAsm180(dir.path(), args);
    EXPECT_EQ(r.status, 2) << c.args[0] << r.out;
    EXPECT_EQ(r.err, c.err + "Try 'asm180 --help'.\n") << c.args[0];
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"prog.asm", "prog.sld"}));
    EXPECT_EQ(readFile(dir.file("prog.sld")), "old");
  }
}

// The fields end at "|": a file name that holds one cannot be written, and the file before
// stays; the other outputs are written.
TEST(DebuggingFile, ANameTheFormatCannotHoldIsAnErrorAfterTheSummary) {
  ASM180_POSIX_HOST_ONLY("Windows allows no \"|\" in a file name");
  TempDir dir;
  writeFile(dir.file("prog.asm"), "include(a|b.inc)dnl\n NOP\n");
  writeFile(dir.file("a|b.inc"), " NOP\n");
  writeFile(dir.file("prog.sld"), "old");
  RunResult r = runAsm180(dir.path(), {"--sld", "prog"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err,
            "asm180: error: prog.sld is not written: the SLD format cannot hold the name "
            "'a|b.inc', which holds a \"|\" or a line end\n");
  EXPECT_LT(r.out.find("Errors detected"), r.out.size());
  EXPECT_EQ(readFile(dir.file("prog.sld")), "old");
  EXPECT_EQ(readFile(dir.file("prog.obj")), ":020000000000FE\r\n:00000001FF\r\n");
}

}  // namespace
}  // namespace asm180::test
