// The call hierarchy, from the targets the branches were assembled with, and the folds of a
// file. The program's routines: START calls PRINT (once through a macro) and runs RST 38H;
// PRINT loops at LOOP, which calls PUTC; ISR, at 38H, calls PUTC too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_fixture.h"

namespace asm180::lsp::test {
namespace {

const char* const kProgram =
    "define(`PRINTIT', `CALL    PRINT')dnl\n"  // 0
    "        .ORG    0\n"                      // 1
    "START:  LD      SP,0FFFFH\n"              // 2
    "        CALL    PRINT\n"                  // 3
    "        PRINTIT\n"                        // 4
    "        RST     38H\n"                    // 5
    "STOP:   JR      STOP\n"                   // 6
    "        .ORG    38H\n"                    // 7
    "ISR:    CALL    PUTC\n"                   // 8
    "        RETI\n"                           // 9
    "PRINT:  LD      A,(HL)\n"                 // 10
    "        OR      A\n"                      // 11
    "        RET     Z\n"                      // 12
    "LOOP:   CALL    PUTC\n"                   // 13
    "        INC     HL\n"                     // 14
    "        DJNZ    LOOP\n"                   // 15
    "        JR      PRINT\n"                  // 16
    "PUTC:   OUT     (1),A\n"                  // 17
    "        RET\n";                           // 18

struct ProgramClient : Client {
  ProgramClient() {
    initialize();
    openAsOnDisk("prog.asm", kProgram);
  }
  json item(Position p) {
    const json items = at("textDocument/prepareCallHierarchy", "prog.asm", p);
    EXPECT_TRUE(items.is_array() && items.size() == 1) << items.dump();
    return items.is_array() && !items.empty() ? items[0] : json();
  }
  // Each call as "NAME RANGE RANGE...", from the item or to it.
  std::vector<std::string> calls(const std::string& method, const json& of) {
    std::vector<std::string> out;
    const json answer = request(method, json{{"item", of}});
    const char* other = method == "callHierarchy/incomingCalls" ? "from" : "to";
    for (const json& c : answer) {
      std::string line = c[other]["name"];
      for (const json& r : c["fromRanges"]) line += " " + text(rangeFrom(r));
      out.push_back(line);
    }
    return out;
  }
};

TEST(CallHierarchy, PreparesTheLabelAtTheCursorOrTheTargetOfItsBranch) {
  ProgramClient client;
  EXPECT_EQ(client.diagnosticLines("prog.asm"), std::vector<std::string>{});
  struct Case {
    Position at;
    const char* name;
    const char* selection;  // the name where it is defined
  } cases[] = {
      {{3, 18}, "PRINT", "10:0-10:5"},  // a use
      {{10, 2}, "PRINT", "10:0-10:5"},  // its definition
      {{5, 9}, "ISR", "8:0-8:3"},       // RST 38H names no label: the one at 38H
  };
  for (const Case& c : cases) {
    const json item = client.item(c.at);
    EXPECT_EQ(item["name"], c.name);
    EXPECT_EQ(item["uri"], client.uri("prog.asm"));
    EXPECT_EQ(text(rangeFrom(item["selectionRange"])), c.selection);
    EXPECT_EQ(item["kind"], 12);
  }
  // A line whose instruction goes nowhere names no routine.
  EXPECT_TRUE(
      client.at("textDocument/prepareCallHierarchy", "prog.asm", Position{11, 9}).is_null());
}

TEST(CallHierarchy, IncomingCallsAreTheRoutinesThatHoldABranchToTheLabel) {
  ProgramClient client;
  // START's two calls, one made by the macro at its call; PRINT's own JR back to it, which
  // LOOP's routine holds too.
  EXPECT_EQ(client.calls("callHierarchy/incomingCalls", client.item({10, 2})),
            (std::vector<std::string>{"START 3:16-3:21 4:8-4:15", "PRINT 16:16-16:21",
                                      "LOOP 16:16-16:21"}));
  EXPECT_EQ(client.calls("callHierarchy/incomingCalls", client.item({17, 2})),
            (std::vector<std::string>{"ISR 8:16-8:20", "PRINT 13:16-13:20", "LOOP 13:16-13:20"}));
  EXPECT_EQ(client.calls("callHierarchy/incomingCalls", client.item({8, 1})),
            std::vector<std::string>{"START 5:8-5:11"});
}

TEST(CallHierarchy, OutgoingCallsAreTheBranchesOfTheRoutineToItsFirstUnconditionalEnd) {
  ProgramClient client;
  // START ends at JR STOP, STOP's own; PRINT's RET Z does not end it, its JR PRINT does.
  EXPECT_EQ(
      client.calls("callHierarchy/outgoingCalls", client.item({2, 2})),
      (std::vector<std::string>{"PRINT 3:16-3:21 4:8-4:15", "ISR 5:8-5:11", "STOP 6:16-6:20"}));
  EXPECT_EQ(
      client.calls("callHierarchy/outgoingCalls", client.item({10, 2})),
      (std::vector<std::string>{"PUTC 13:16-13:20", "LOOP 15:16-15:20", "PRINT 16:16-16:21"}));
  EXPECT_EQ(client.calls("callHierarchy/outgoingCalls", client.item({17, 2})),
            std::vector<std::string>{});
}

TEST(FoldingRanges, FoldCommentsDefinesConditionalsAndSegments) {
  Client client;
  client.initialize();
  client.openAsOnDisk("prog.asm",
                      "; a header\n"          // 0
                      "; of two lines\n"      // 1
                      "define(`TWO', `nop\n"  // 2
                      "        nop')dnl\n"    // 3
                      "ifdef(`TWO', `\n"      // 4
                      "        ld a,1', `\n"  // 5
                      "        ld a,2')\n"    // 6
                      "        .SEGMENT DATA,8000H\n"
                      "        TWO   ; one comment line folds nothing\n"
                      "        DATA\n"  // 9
                      "BUF:    .DS 4\n"
                      "        .DB 1\n"  // 11
                      "        .CODE\n"  // 12
                      "        NOP\n"
                      "        NOP\n"  // 14
                      "\n");
  EXPECT_EQ(client.diagnosticLines("prog.asm"), std::vector<std::string>{});
  std::vector<std::string> folds;
  for (const json& f : client.request("textDocument/foldingRange",
                                      json{{"textDocument", {{"uri", client.uri("prog.asm")}}}}))
    folds.push_back(std::to_string(f["startLine"].get<int>()) + "-" +
                    std::to_string(f["endLine"].get<int>()) + " " + f.value("kind", ""));
  EXPECT_EQ(folds, (std::vector<std::string>{"0-1 comment", "2-3 ", "4-6 ", "9-11 region",
                                             "12-14 region"}));
}

}  // namespace
}  // namespace asm180::lsp::test
