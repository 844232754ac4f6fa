// Reserved words as the assembler meets them in statements: the operator words that are
// also mnemonics, redefinable operator words, and the register C as the carry condition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assemble.h"

namespace asm180 {
namespace {

using test::Diagnostic;

struct StatementCase {
  const char* source;
  const char* bytes;
  std::vector<Diagnostic> diagnostics;
};

TEST(KeywordStatements, OperatorWordsMnemonicsAndConditions) {
  const StatementCase cases[] = {
      // AND in any case is the AND instruction in the operation field.
      {" and a\n And b\n AND c\n", "A7 A0 A1", {}},
      {" or b\n Or b\n xor c\n XOR.....   a\n", "B0 B0 A9 AF", {}},
      {" AND..... A\n", "A7", {}},
      // Between operands they are operators.
      {" LD A,6 AND 3\n LD A,6 OR 1\n LD A,6 XOR 5\n", "3E 02 3E 07 3E 03", {}},
      {" LD A,7 MOD 4\n LD A,1 SHL 3\n LD A,80H SHR 4\n LD A,NOT 0FFFEH\n",
       "3E 03 3E 08 3E 08 3E 01",
       {}},
      // MOD, SHL, SHR and NOT are no mnemonics.
      {" MOD A\n", "00 00 00", {{1, 20, 4}}},
      // A label XOR is accepted and from then on XOR is that label.
      {" NOP\n NOP\nXOR: NOP\n LD A,XOR\n", "00 00 00 3E 02", {}},
      {"SHR: NOP\n LD A,SHR\n", "00 3E 00", {}},
      // Used before such a label is defined, the word is still the operator, and the operand
      // it lacks is reported: never a silent 0.
      {" .DRW NOT\n JP NOT\nNOT: NOP\n", "00 00 C3 00 00 00", {{1, 24, 10}, {2, 24, 8}}},
      {" .DRW MOD,SHL\nMOD: NOP\nSHL: NOP\n", "00 00 00 00 00 00", {{1, 24, 9}, {1, 24, 13}}},
      // LD stays a mnemonic.
      {"LD: NOP\n LD A,1\n", "00 3E 01", {{1, 12, 1}}},
      // C is the carry condition where a condition stands, else register C.
      {" JP C,1234H\n RET C\n CALL C,0\n LD C,1\n INC C\n", "DA 34 12 D8 DC 00 00 0E 01 0C", {}},
  };
  for (const StatementCase& c : cases) {
    test::Assembly a = test::assemble(c.source);
    EXPECT_EQ(test::hexBytes(a.bytes), c.bytes) << c.source;
    std::vector<Diagnostic> got;
    for (Diagnostic d : a.diagnostics) got.push_back({d.line, d.message, d.column, false});
    EXPECT_EQ(got, c.diagnostics) << c.source << a.console;
  }
}

}  // namespace
}  // namespace asm180
