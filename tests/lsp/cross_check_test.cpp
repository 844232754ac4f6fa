// The server against the command line on the same files on disk: its references are the uses
// of --xref, the addresses of its statements those of --sld, its diagnostics those of
// --diagnostics=gnu. And asm180 --lsp itself over pipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "lsp_fixture.h"
#include "test_support.h"

namespace asm180::lsp::test {
namespace {

using asm180::test::listDir;
using asm180::test::readFile;
using asm180::test::runAsm180;
using asm180::test::TempDir;
using asm180::test::writeFile;

struct Example {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // the main file first
  std::vector<std::string> arguments;
};

// The sources of a directory below the source tree, the main file first.
std::vector<std::pair<std::string, std::string>> sourcesOf(const std::string& directory,
                                                           const std::string& main) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(ASM180_SOURCE_DIR) / directory;
  std::vector<std::pair<std::string, std::string>> files{{main, readFile((root / main).string())}};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_regular_file() && name != main && name.find("build") == std::string::npos &&
        (name.ends_with(".asm") || name.ends_with(".inc")))
      files.emplace_back(name, readFile(entry.path().string()));
  }
  return files;
}

std::vector<Example> examples() {
  return {
      {"examples/debugging", sourcesOf("examples/debugging", "counter.asm"), {}},
      // With the options of its Makefile.
      {"examples/blink",
       sourcesOf("examples/blink", "blink.asm"),
       {"--include-dir=include", "--define=CPU_KHZ=6144"}},
      // Errors in an included file, in an expansion and in pass 2, and one with a hint.
      {"a project with errors",
       {{"main.asm",
         "include(defs.inc)dnl\n"
         "define(`LOAD', `LD      A,$1')dnl\n"
         "START:  LOAD(300)\n"
         "        LD      B,LATER\n"
         "        SUB     A,5\n"
         "        .EQU    LATER,999\n"},
        {"defs.inc", "        JP      NOWHERE\n"}},
       {}},
  };
}

std::string relative(const std::string& uri, const std::string& root) {
  return uri.substr(std::string("file://").size() + root.size() + 1);
}

// The lines of the gnu form as "FILE:LINE SEVERITY MESSAGE", the hint after its diagnostic in
// parentheses as the server writes it, each with its column (0 for none).
std::multimap<std::string, uint32_t> gnuDiagnostics(const std::string& err) {
  std::multimap<std::string, uint32_t> out;
  std::istringstream lines(err);
  std::string line, last;
  uint32_t lastColumn = 0;
  auto flush = [&] {
    if (!last.empty()) out.emplace(last, lastColumn);
    last.clear();
  };
  while (std::getline(lines, line)) {
    if (line.rfind("In file included from", 0) == 0 || line.rfind("                 from", 0) == 0)
      continue;
    const size_t severity = line.find(": ", line.find(':'));
    std::string locus = line.substr(0, severity);
    std::string rest = line.substr(severity + 2);
    if (rest.rfind("note: ", 0) == 0) {
      const std::string note = rest.substr(6);
      if (note.rfind("in expansion of macro", 0) != 0 && note.rfind("[ skipping", 0) != 0)
        last += " (" + note + ")";
      continue;
    }
    flush();
    // FILE:LINE:COLUMN or FILE:LINE
    const size_t second = locus.find(':', locus.find(':') + 1);
    uint32_t column = 0;
    if (second != std::string::npos) {
      column = static_cast<uint32_t>(std::stoul(locus.substr(second + 1)));
      locus = locus.substr(0, second);
    }
    last = locus + " " + rest;
    lastColumn = column;
  }
  flush();
  return out;
}

TEST(CrossCheck, TheServerAnswersAsTheCommandLineWrites) {
  ASM180_POSIX_HOST_ONLY(
      "the server here is the native one, which joins the include directories with the native "
      "separator, and the Windows executable with its own");
  for (const Example& e : examples()) {
    SCOPED_TRACE(e.what);
    TempDir dir;
    for (const auto& [name, text] : e.files) {
      if (size_t slash = name.rfind('/'); slash != std::string::npos)
        std::filesystem::create_directories(dir.file(name.substr(0, slash)));
      writeFile(dir.file(name), text);
    }
    std::vector<std::string> args = e.arguments;
    args.insert(args.end(), {"--diagnostics=gnu", "--quiet", "--xref=out.xrf", "--sld=out.sld",
                             e.files.front().first});
    const asm180::test::RunResult cli = runAsm180(dir.path(), args);
    const std::string xref = readFile(dir.file("out.xrf"));
    const std::string sld = readFile(dir.file("out.sld"));
    std::filesystem::remove(dir.file("out.xrf"));
    std::filesystem::remove(dir.file("out.sld"));

    Client client(&host::systemFileSystem(), dir.path());
    client.initialize(json{{"arguments", e.arguments}},
                      json{{"textDocument",
                            {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}});
    for (const auto& [name, text] : e.files) client.open(name, text);

    // Diagnostics: each of the gnu form, at its line and column.
    std::multimap<std::string, uint32_t> served;
    for (const auto& [uri, list] : client.diagnostics)
      for (const json& d : list)
        served.emplace(relative(uri, dir.path()) + ":" +
                           std::to_string(d["range"]["start"]["line"].get<int>() + 1) +
                           (d["severity"] == 1 ? " error: " : " warning: ") +
                           d["message"].get<std::string>(),
                       d["range"]["start"]["character"].get<uint32_t>() + 1);
    const std::multimap<std::string, uint32_t> expected = gnuDiagnostics(cli.err);
    ASSERT_EQ(served.size(), expected.size()) << cli.err;
    for (const auto& [text, column] : expected) {
      auto it = served.find(text);
      ASSERT_NE(it, served.end()) << text;
      if (column != 0) {
        EXPECT_EQ(it->second, column) << text;
      }
    }

    // References: for each symbol of the cross-reference, its definition and the lines of its
    // uses. The symbols are found through the documents' symbols.
    std::map<std::string, std::string> byName;
    for (const auto& [name, text] : e.files) {
      const json symbols = client.request("textDocument/documentSymbol",
                                          json{{"textDocument", {{"uri", client.uri(name)}}}});
      ASSERT_TRUE(symbols.is_array()) << symbols.dump();
      for (const json& s : symbols) {
        if (s["kind"] == 25) continue;  // a macro
        const Position at{s["selectionRange"]["start"]["line"].get<uint32_t>(),
                          s["selectionRange"]["start"]["character"].get<uint32_t>()};
        const json refs = client.at("textDocument/references", name, at,
                                    json{{"context", {{"includeDeclaration", false}}}});
        std::set<std::string> lines;
        for (const json& r : refs)
          lines.insert(relative(r["uri"], dir.path()) + ":" +
                       std::to_string(r["range"]["start"]["line"].get<int>() + 1));
        std::string entry = name + ":" + std::to_string(at.line + 1);
        for (const std::string& l : lines) entry += " " + l;
        byName[s["name"]] = lines.empty() ? entry + " unused" : entry;
      }
    }
    std::istringstream xrefLines(xref);
    std::string line;
    size_t listed = 0;
    while (std::getline(xrefLines, line)) {
      std::istringstream words(line);
      std::string name, value, rest;
      words >> name >> value;
      std::getline(words, rest);
      rest.erase(0, rest.find_first_not_of(' '));
      // Uses are listed once a line; the server's lines are sorted as text.
      std::istringstream parts(rest);
      std::string definition, part;
      parts >> definition;
      std::set<std::string> uses;
      bool unused = false;
      while (parts >> part) part == "unused" ? void(unused = true) : void(uses.insert(part));
      std::string expectedEntry = definition;
      for (const std::string& u : uses) expectedEntry += " " + u;
      if (unused) expectedEntry += " unused";
      EXPECT_EQ(byName[name], expectedEntry) << name;
      ++listed;
    }
    EXPECT_GT(listed, 0u);

    // Addresses: each instruction of the debugging file, as the hover on its line shows it.
    std::set<std::string> fromSld;
    std::istringstream sldLines(sld);
    while (std::getline(sldLines, line)) {
      std::vector<std::string> fields;
      std::istringstream f(line);
      for (std::string field; std::getline(f, field, '|');) fields.push_back(field);
      if (fields.size() >= 7 && fields[6] == "T") {
        char address[8];
        std::snprintf(address, sizeof address, "%04X",
                      static_cast<unsigned>(std::stoul(fields[5])));
        fromSld.insert(fields[0] + ":" + fields[1] + " " + address);
      }
    }
    std::set<std::string> fromServer;
    for (const auto& [name, text] : e.files) {
      std::istringstream source(text);
      uint32_t number = 0;
      while (std::getline(source, line)) {
        // The operation: after the labels and the blanks.
        size_t k = 0;
        for (;;) {
          size_t end = k;
          while (end < line.size() &&
                 (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
            ++end;
          if (end > k && end < line.size() && line[end] == ':') {
            k = end + 1;
            continue;
          }
          break;
        }
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        ++number;
        if (k == line.size() || line[k] == ';' || line[k] == '.') continue;  // no instruction
        const json hover =
            client.at("textDocument/hover", name, Position{number - 1, static_cast<uint32_t>(k)});
        if (!hover.is_object()) continue;
        std::istringstream shown(hover["contents"]["value"].get<std::string>());
        for (std::string l; std::getline(shown, l);)
          if (l.size() >= 5 && l[4] == ':' && std::isxdigit(static_cast<unsigned char>(l[0])))
            fromServer.insert(name + ":" + std::to_string(number) + " " + l.substr(0, 4));
      }
    }
    EXPECT_EQ(fromServer, fromSld);
    EXPECT_FALSE(fromSld.empty());
  }
}

TEST(CrossCheck, TheExecutableServesOverItsStandardInputAndOutput) {
  TempDir dir;
  writeFile(dir.file("prog.asm"), "        LD A,300\n");
  const std::string root = "file://" + dir.path();
  // Whatever the arguments say, the server writes no file.
  const json settings{{"arguments", json::array({"+D", "--sld", "--xref", "--bin",
                                                 "--depfile=prog.d", "--output=prog.hex"})}};
  std::string input;
  auto message = [&](json m) { input += framed(m.dump()); };
  message(json{{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "initialize"},
               {"params",
                {{"rootUri", root},
                 {"capabilities", json::object()},
                 {"initializationOptions", settings}}}});
  message(json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  message(json{{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params",
                {{"textDocument",
                  {{"uri", root + "/prog.asm"},
                   {"languageId", "asm180"},
                   {"version", 1},
                   {"text", "        LD A,300\n        NOP\n"}}}}}});
  message(json{{"jsonrpc", "2.0"},
               {"id", 2},
               {"method", "textDocument/hover"},
               {"params",
                {{"textDocument", {{"uri", root + "/prog.asm"}}},
                 {"position", {{"line", 1}, {"character", 9}}}}}});
  message(json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "shutdown"}});
  message(json{{"jsonrpc", "2.0"}, {"method", "exit"}});
  asm180::test::RunResult run = runAsm180(dir.path(), {"--lsp"}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<json> out = messagesOf(run.out);
  EXPECT_EQ(run.out, "");
  std::map<std::string, json> byId;
  for (const json& m : out)
    if (m.contains("id") && !m.contains("method")) byId[m["id"].dump()] = m;
  EXPECT_EQ(byId["1"]["result"]["serverInfo"]["name"], "asm180");
  // The unsaved text's second line is the NOP, at 0002.
  EXPECT_EQ(byId["2"]["result"]["contents"]["value"], "0002: 00  ; 1 byte, Z80 4, HD64180 3");
  EXPECT_TRUE(byId["3"]["result"].is_null());
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"prog.asm"});

  // The end of the input without exit: status 1.
  input.clear();
  message(json{{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "initialize"},
               {"params", {{"capabilities", json::object()}}}});
  EXPECT_EQ(runAsm180(dir.path(), {"--lsp"}, input).status, 1);
  // --lsp stands alone.
  const asm180::test::RunResult other = runAsm180(dir.path(), {"--lsp", "prog"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err, "asm180: --lsp: must be the only argument\nTry 'asm180 --help'.\n");
}

}  // namespace
}  // namespace asm180::lsp::test
