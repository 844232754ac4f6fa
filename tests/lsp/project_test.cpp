// The answers of the server on a small project: includes two deep, macros calling macros, a
// set symbol set twice, an error in an included file and one in an expansion. Each question is
// a source with its cursor (^) and the ranges ([[ ]]) of the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

// main.asm with the marks of each question taken out; the other files as they are.
const char* const kMain =
    "; main.asm\n"                            // 0
    "include(defs.inc)dnl\n"                  // 1
    "define(`INNER', `LD      A,$1')dnl\n"    // 2
    "define(`OUTER', `INNER($1)\n"            // 3
    "        INNER(300)')dnl\n"               // 4
    "        .ORG    100H\n"                  // 5
    "START:  LD      HL,TABLE\n"              // 6
    "        .SET    COUNT,2\n"               // 7
    "        OUTER(COUNT)\n"                  // 8
    "        .SET    COUNT,COUNT+5\n"         // 9
    "        LD      B,COUNT\n"               // 10
    "        LD      C,LATER\n"               // 11
    "        JP      START\n"                 // 12
    "TABLE:  .DB     1,2,3,4,5,6,7,8,9,10\n"  // 13
    "        .EQU    LATER,400\n"             // 14
    "        .END    START\n";                // 15
const char* const kDefs =
    "; defs.inc\n"
    "include(ports.inc)dnl\n"
    "sinclude(optional.inc)dnl\n"
    "        .EQU    WIDTH,8\n";
const char* const kPorts =
    "        .EQU    PORT,10H\n"
    "        ORG     0\n";

// A client on the project with main.asm open.
struct ProjectClient : Client {
  ProjectClient() {
    put("defs.inc", kDefs);
    put("ports.inc", kPorts);
    initialize(json::object(),
               json{{"textDocument",
                     {{"hover", {{"contentFormat", {"markdown"}}}},
                      {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}});
    openAsOnDisk("main.asm", kMain);
  }
};

// The marked source is main.asm: the marks say where the cursor is.
Position cursor(const std::string& marked) {
  const Annotated a(marked);
  EXPECT_EQ(a.text, kMain) << "the marks must stand in main.asm as it is";
  return a.point();
}

std::string mainWith(const std::string& line, const std::string& markedLine) {
  std::string text = kMain;
  const size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  return text.replace(at, line.size(), markedLine);
}

TEST(ProjectDiagnostics, AreThoseOfTheGnuFormAtTheirPlaces) {
  ProjectClient client;
  // The expansion's error at the outermost call, with the two macros as related places; the
  // error pass 2 finds, at its line; the included file's error, with its hint in the message
  // and the chain of includes as related places.
  EXPECT_EQ(client.diagnosticLines("main.asm"),
            (std::vector<std::string>{"8:8 error expression must be in range -128 to 255",
                                      "11:23 error expression must be in range -128 to 255"}));
  const json& expansion = client.diagnostics[uriOf("main.asm")][0];
  ASSERT_EQ(expansion["relatedInformation"].size(), 2u);
  EXPECT_EQ(expansion["relatedInformation"][0]["message"], "in expansion of macro 'OUTER'");
  EXPECT_EQ(text(rangeFrom(expansion["relatedInformation"][0]["location"]["range"])), "3:0-3:6");
  EXPECT_EQ(expansion["relatedInformation"][1]["message"], "in expansion of macro 'INNER'");
  EXPECT_EQ(text(rangeFrom(expansion["range"])), "8:8-8:13");
  // Pass 2's error stands where pass 1 puts the same error on a known value: after the operand.
  EXPECT_EQ(text(rangeFrom(client.diagnostics[uriOf("main.asm")][1]["range"])), "11:23-11:23");

  EXPECT_EQ(client.diagnosticLines("ports.inc"),
            std::vector<std::string>{"1:10 error undefined opcode (did you mean '.ORG'?)"});
  const json& included = client.diagnostics[uriOf("ports.inc")][0]["relatedInformation"];
  ASSERT_EQ(included.size(), 2u);
  EXPECT_EQ(included[0]["message"], "'ports.inc' included here");
  EXPECT_EQ(included[0]["location"]["uri"], uriOf("defs.inc"));
  EXPECT_EQ(included[1]["message"], "'defs.inc' included here");
  EXPECT_EQ(included[1]["location"]["uri"], uriOf("main.asm"));
  // A file without diagnostics that is not open hears nothing.
  EXPECT_EQ(client.diagnostics.count(uriOf("defs.inc")), 0u);
}

TEST(ProjectDiagnostics, FollowEditsAndAreClearedWhenTheyGo) {
  ProjectClient client;
  client.openAsOnDisk("ports.inc", kPorts);
  // .ORG mended in the editor's text of the included file, unsaved.
  client.change("ports.inc", Range{{1, 8}, {1, 8}}, ".");
  EXPECT_EQ(client.diagnosticLines("ports.inc"), std::vector<std::string>{});
  // An edit of main.asm: the error in the expansion goes, one in a new line comes.
  client.change("main.asm", Range{{8, 14}, {8, 19}}, "7");
  client.change("main.asm", Range{{10, 0}, {10, 0}}, "        LD      A,999\n");
  EXPECT_EQ(client.diagnosticLines("main.asm"),
            (std::vector<std::string>{"8:8 error expression must be in range -128 to 255",
                                      "10:21 error expression must be in range -128 to 255",
                                      "12:23 error expression must be in range -128 to 255"}));
  // A change of the whole text.
  client.replace("main.asm", "        LD      A,1000\n");
  EXPECT_EQ(client.diagnosticLines("main.asm"),
            std::vector<std::string>{"0:22 error expression must be in range -128 to 255"});
}

TEST(ProjectAnswers, HoverTellsKindValueDefinitionAndUses) {
  struct Case {
    std::string line, marked;
    std::string expected;  // the hover's text
  } cases[] = {
      {"START:  LD", "STA^RT:  LD",
       "label `START` = 0100H (256)\n\ndefined at main.asm:7; used twice"},
      // A set symbol has at each use the value of that line.
      {"        LD      B,COUNT", "        LD      B,CO^UNT",
       "set symbol `COUNT` = 0007H (7) here\n\ndefined at main.asm:8, main.asm:10; used 3 times"},
      {"        .SET    COUNT,COUNT+5", "        .SET    COUNT,^COUNT+5",
       "set symbol `COUNT` = 0002H (2) here, 0007H (7) at the end\n\ndefined at main.asm:8, "
       "main.asm:10; used 3 times"},
      {"        LD      C,LATER", "        LD      C,LATER^",
       "equate `LATER` = 0190H (400)\n\ndefined at main.asm:15; used once"},
      // A macro call: where it is defined, its body and the bytes its expansion made, each
      // statement's states (LD A,n) and their sum.
      {"        OUTER(COUNT)", "        OUT^ER(COUNT)",
       "macro `OUTER`, defined at main.asm:4\n\n```asm180\nINNER($1)\n        INNER(300)\n```\n\n"
       "```asm180\n0103: 3E 02  ; 2 bytes, Z80 7, HD64180 6\n0105: 3E 2C  ; 2 bytes, Z80 7, HD64180 6\n"
       "; in all: 4 bytes, Z80 14, HD64180 12\n```"},
      // The macro's name in its define: the same, without the bytes of a call.
      {"define(`OUTER', `INNER($1)", "define(`OUT^ER', `INNER($1)",
       "macro `OUTER`, defined at main.asm:4\n\n```asm180\nINNER($1)\n        INNER(300)\n```"},
      // A statement: its address, bytes, size and states.
      {"        JP      START", "        J^P      START",
       "```asm180\n010B: C3 00 01  ; 3 bytes, Z80 10, HD64180 9\n```"},
  };
  ProjectClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    const json hover =
        client.at("textDocument/hover", "main.asm", cursor(mainWith(c.line, c.marked)));
    ASSERT_TRUE(hover.is_object()) << hover.dump();
    EXPECT_EQ(hover["contents"]["value"], c.expected);
  }
  // Plain text for a client that takes no markdown.
  Client plain;
  plain.put("defs.inc", kDefs);
  plain.put("ports.inc", kPorts);
  plain.initialize();
  plain.openAsOnDisk("main.asm", kMain);
  const json hover =
      plain.at("textDocument/hover", "main.asm", cursor(mainWith("START:  LD", "STA^RT:  LD")));
  EXPECT_EQ(hover["contents"]["kind"], "plaintext");
  EXPECT_EQ(hover["contents"]["value"],
            "label START = 0100H (256)\n\ndefined at main.asm:7; used twice");
}

// main.asm with lines marked: each pair is a line as it stands and the same line with its
// marks, ^ for the cursor and [[ ]] around each range of the answer.
Annotated marked(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string text = kMain;
  for (const auto& [line, marks] : lines) {
    const size_t at = text.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) text.replace(at, line.size(), marks);
  }
  return Annotated(text);
}

// The ranges an answer gives in main.asm.
std::vector<std::string> rangesIn(const json& answer, const std::string& uri) {
  std::vector<std::string> out;
  if (answer.is_array())
    for (const json& l : answer)
      if (!l.contains("uri") || l["uri"] == uri) out.push_back(text(rangeFrom(l["range"])));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> rangesOf(const Annotated& a) {
  std::vector<std::string> out;
  for (const Range& r : a.ranges) out.push_back(text(r));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ProjectAnswers, DefinitionGoesToTheStatementTheDefineAndTheFile) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"        JP      START", "        JP      ST^ART"},
       {"START:  LD      HL,TABLE", "[[START]]:  LD      HL,TABLE"}},
      // A set symbol's use goes to the definition whose value it takes.
      {{"        LD      B,COUNT", "        LD      B,^COUNT"},
       {"        .SET    COUNT,COUNT+5", "        .SET    [[COUNT]],COUNT+5"}},
      {{"        .SET    COUNT,COUNT+5", "        .SET    COUNT,COU^NT+5"},
       {"        .SET    COUNT,2", "        .SET    [[COUNT]],2"}},
      // A macro call goes to the name in its define.
      {{"        OUTER(COUNT)", "        OUTER^(COUNT)"},
       {"define(`OUTER', `INNER($1)", "define(`[[OUTER]]', `INNER($1)"}},
  };
  ProjectClient client;
  for (const auto& lines : cases) {
    const Annotated a = marked(lines);
    SCOPED_TRACE(lines.front().second);
    EXPECT_EQ(
        rangesIn(client.at("textDocument/definition", "main.asm", a.point()), uriOf("main.asm")),
        rangesOf(a));
  }
  // An include goes to its file; a name defined two files down, to its place there.
  const json include =
      client.at("textDocument/definition", "main.asm",
                marked({{"include(defs.inc)dnl", "include(de^fs.inc)dnl"}}).point());
  EXPECT_EQ(rangesIn(include, uriOf("defs.inc")), std::vector<std::string>{"0:0-0:0"});
  const Annotated use("        LD      A,PO^RT\n");
  client.change("main.asm", Range{{12, 0}, {12, 0}}, use.text);
  const Annotated port("        .EQU    [[PORT]],10H\n        ORG     0\n");
  EXPECT_EQ(port.text, kPorts);
  EXPECT_EQ(rangesIn(client.at("textDocument/definition", "main.asm",
                               Position{12, use.point().character}),
                     uriOf("ports.inc")),
            rangesOf(port));
}

TEST(ProjectAnswers, ReferencesAreTheUsesOfTheCrossReference) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> lines;
    bool withDefinitions;
  };
  const std::vector<Case> cases = {
      // Two uses on lines of their own, and one in the text OUTER produces, at its call.
      {{{"        .SET    COUNT,2", "        .SET    CO^UNT,2"},
        {"        OUTER(COUNT)", "        [[OUTER]](COUNT)"},
        {"        .SET    COUNT,COUNT+5", "        .SET    COUNT,[[COUNT]]+5"},
        {"        LD      B,COUNT", "        LD      B,[[COUNT]]"}},
       false},
      {{{"START:  LD      HL,TABLE", "[[START]]:  LD      HL,TABLE"},
        {"        JP      START", "        JP      [[ST^ART]]"},
        {"        .END    START", "        .END    [[START]]"}},
       true},
      // A macro's references are its calls, and its define's name.
      {{{"        OUTER(COUNT)", "        [[OU^TER]](COUNT)"}}, false},
      {{{"define(`OUTER', `INNER($1)", "define(`[[OUT^ER]]', `INNER($1)"},
        {"        OUTER(COUNT)", "        [[OUTER]](COUNT)"}},
       true},
  };
  ProjectClient client;
  for (const Case& c : cases) {
    const Annotated a = marked(c.lines);
    SCOPED_TRACE(c.lines.front().second);
    EXPECT_EQ(rangesIn(client.at("textDocument/references", "main.asm", a.point(),
                                 json{{"context", {{"includeDeclaration", c.withDefinitions}}}}),
                       uriOf("main.asm")),
              rangesOf(a));
  }

  // Highlights: the definitions written (3), the uses read (2).
  const Annotated a =
      marked({{"        .SET    COUNT,2", "        .SET    [[COUNT]],2"},
              {"        OUTER(COUNT)", "        [[OUTER]](COUNT)"},
              {"        .SET    COUNT,COUNT+5", "        .SET    [[CO^UNT]],[[COUNT]]+5"},
              {"        LD      B,COUNT", "        LD      B,[[COUNT]]"}});
  const json highlights = client.at("textDocument/documentHighlight", "main.asm", a.point());
  std::vector<std::string> kinds;
  for (const json& h : highlights)
    kinds.push_back(text(rangeFrom(h["range"])) + " " + h["kind"].dump());
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(rangesIn(highlights, ""), rangesOf(a));
  EXPECT_EQ(kinds, (std::vector<std::string>{"10:18-10:23 2", "7:16-7:21 3", "8:8-8:13 2",
                                             "9:16-9:21 3", "9:22-9:27 2"}));
}

std::string refusal(const json& answer) {
  return answer.contains("error") ? answer["error"]["message"].get<std::string>() : answer.dump();
}

TEST(ProjectRename, EditsEveryPlaceAsWritten) {
  ProjectClient client;
  const Annotated a = marked({{"START:  LD      HL,TABLE", "[[START]]:  LD      HL,TABLE"},
                              {"        JP      START", "        JP      [[ST^ART]]"},
                              {"        .END    START", "        .END    [[START]]"}});
  const json prepared = client.at("textDocument/prepareRename", "main.asm", a.point());
  EXPECT_EQ(text(rangeFrom(prepared["range"])), text(a.ranges[1]));
  EXPECT_EQ(prepared["placeholder"], "START");
  // The new name is written as typed, at every place.
  const json edit =
      client.at("textDocument/rename", "main.asm", a.point(), json{{"newName", "Begin"}});
  EXPECT_EQ(rangesIn(edit["changes"][uriOf("main.asm")], ""), rangesOf(a));
  for (const json& e : edit["changes"][uriOf("main.asm")]) EXPECT_EQ(e["newText"], "Begin");
  EXPECT_EQ(edit["changes"].size(), 1u);
}

TEST(ProjectRename, RefusesWhatWouldBreakTheProgram) {
  struct Case {
    Position at;
    std::string newName;
    std::string reason;
  } cases[] = {
      {{7, 17},
       "TALLY",
       "COUNT stands in text that a macro produces, at main.asm:9: rename it in the macro by hand"},
      {{6, 2}, "LDIR", "'LDIR' is a reserved word"},
      {{6, 2}, "and", "'and' is a reserved word"},
      {{6, 2}, "len", "'len' is a built-in macro"},
      {{6, 2}, "Inner", "'Inner' is the name of the macro defined at main.asm:3"},
      {{6, 2}, "table", "'table' is already the symbol TABLE"},
      {{6, 2},
       "LATERAL12",
       "'LATERAL12' would meet the symbol LATERAL1: names are significant to 8 characters"},
      {{6, 2},
       "1ST",
       "'1ST' is not a name: a letter, '_' or '.', then letters, digits, '_' or '.'"},
      {{8, 10}, "X", "a macro is renamed in its define and its calls by hand"},
      {{5, 10}, "X", "there is no symbol here to rename"},
  };
  ProjectClient client;
  client.change("main.asm", Range{{14, 0}, {14, 0}}, "LATERAL1: .DB 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newName);
    EXPECT_EQ(
        refusal(client.at("textDocument/rename", "main.asm", c.at, json{{"newName", c.newName}})),
        c.reason);
  }
  EXPECT_EQ(refusal(client.at("textDocument/prepareRename", "main.asm", Position{7, 17})),
            cases[0].reason);
}

TEST(ProjectAnswers, SymbolsOfTheDocumentAndTheWorkspace) {
  ProjectClient client;
  const json symbols = client.request("textDocument/documentSymbol",
                                      json{{"textDocument", {{"uri", uriOf("main.asm")}}}});
  std::vector<std::string> names;
  for (const json& s : symbols)
    names.push_back(s["name"].get<std::string>() + " " + s["kind"].dump() + " " +
                    text(rangeFrom(s["selectionRange"])));
  EXPECT_EQ(names, (std::vector<std::string>{"INNER 25 2:8-2:13", "OUTER 25 3:8-3:13",
                                             "START 12 6:0-6:5", "COUNT 13 7:16-7:21",
                                             "TABLE 12 13:0-13:5", "LATER 14 14:16-14:21"}));
  const json found = client.request("workspace/symbol", json{{"query", "prt"}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["name"], "PORT");
  EXPECT_EQ(found[0]["location"]["uri"], uriOf("ports.inc"));
}

// The labels of a completion list.
std::set<std::string> labels(const json& completion) {
  std::set<std::string> out;
  for (const json& item : completion["items"]) out.insert(item["label"].get<std::string>());
  return out;
}

TEST(ProjectAnswers, CompletesWhatMayStandAtThePlace) {
  ProjectClient client;
  auto complete = [&](const std::string& line) {
    const std::string text = std::string(kMain) + line + "\n";
    client.change("main.asm", Range{{0, 0}, {17, 0}}, text);
    return labels(client.at("textDocument/completion", "main.asm",
                            Position{16, static_cast<uint32_t>(line.size())}));
  };
  const std::set<std::string> operation = complete("        L");
  EXPECT_TRUE(operation.count("LD") && operation.count("LDIR"));
  EXPECT_FALSE(operation.count("LATER"));  // a symbol is no operation
  const std::set<std::string> lower = complete("HERE:   ld");
  EXPECT_TRUE(lower.count("ld") && lower.count("ldir"));
  const std::set<std::string> directives = complete("        .E");
  EXPECT_EQ(directives, (std::set<std::string>{".EJECT", ".END", ".EQU"}));
  const std::set<std::string> operand = complete("        LD      A,L");
  EXPECT_TRUE(operand.count("L") && operand.count("LATER"));
  EXPECT_FALSE(operand.count("LD"));
  const std::set<std::string> macros = complete("        OU");
  EXPECT_TRUE(macros.count("OUTER") && macros.count("OUT") && macros.count("OUTI"));
  EXPECT_TRUE(complete("        ine").count("iner"));  // a built-in of the macro phase
  EXPECT_EQ(complete("include(p"), (std::set<std::string>{"ports.inc"}));
  // A segment's name as the operation switches to it.
  std::string text = kMain;
  text.insert(text.find("        .END"), "        .SEGMENT RAM,0\n        R\n");
  client.replace("main.asm", text);
  const std::set<std::string> segments =
      labels(client.at("textDocument/completion", "main.asm", Position{16, 9}));
  EXPECT_TRUE(segments.count("RAM") && segments.count("RET"));
  EXPECT_TRUE(complete("        NOP     ; L").empty());
}

TEST(ProjectAnswers, SignatureHelpNamesTheParametersTheBodyUses) {
  ProjectClient client;
  client.change("main.asm", Range{{16, 0}, {16, 0}},
                "define(`PAIR', `LD $1,$3')dnl\n        PAIR(B,\n");
  const json help = client.at("textDocument/signatureHelp", "main.asm", Position{17, 15});
  ASSERT_TRUE(help.is_object()) << help.dump();
  EXPECT_EQ(help["signatures"][0]["label"], "PAIR($1, $2, $3)");
  EXPECT_EQ(help["activeParameter"], 1);
}

TEST(ProjectAnswers, LinksEachIncludeToItsFile) {
  ProjectClient client;
  const json links = client.request("textDocument/documentLink",
                                    json{{"textDocument", {{"uri", uriOf("main.asm")}}}});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(text(rangeFrom(links[0]["range"])), "1:8-1:16");
  EXPECT_EQ(links[0]["target"], uriOf("defs.inc"));
}

}  // namespace
}  // namespace asm180::lsp::test
