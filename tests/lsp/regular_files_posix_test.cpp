// The server reads only regular files: a FIFO in the folder, included or named like a main
// file, is never opened, for opening one would wait for a writer that never comes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "lsp_fixture.h"
#include "test_support.h"

namespace asm180::lsp::test {
namespace {

using asm180::test::TempDir;
using asm180::test::writeFile;

TEST(RegularFiles, AFifoIsNeitherIncludedNorAMainFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.inc").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("other.asm").c_str(), 0600), 0);
  const std::string main = "include(pipe.inc)dnl\n        NOP\n";
  writeFile(dir.file("main.asm"), main);
  Client client(&host::systemFileSystem(), dir.path());
  client.initialize();
  client.open("main.asm", main);
  EXPECT_EQ(client.diagnosticLines("main.asm"),
            (std::vector<std::string>{"0:0 error cannot open include file 'pipe.inc'",
                                      "0:0 error undefined opcode"}));
  // Asked about, the FIFO named like a main file is no file any run reads.
  EXPECT_TRUE(client.at("textDocument/hover", "other.asm", Position{0, 0}).is_null());
  EXPECT_EQ(client.diagnostics.count(client.uri("other.asm")), 0u);
  // Nor is it read when its document closes.
  client.open("other.asm", "        NOP\n");
  client.notify("textDocument/didClose",
                json{{"textDocument", {{"uri", client.uri("other.asm")}}}});
  EXPECT_FALSE(client.ended());
}

}  // namespace
}  // namespace asm180::lsp::test
