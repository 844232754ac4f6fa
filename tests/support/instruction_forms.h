// The tables of instruction forms that the encoder tests keep, every accepted operand form
// with its bytes, read from their files for the tests of other folders, so that a form added
// there is a form that they check too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asm180::test {

struct InstructionForm {
  std::string source;  // "LD (IX+5),58"
  std::vector<uint8_t> bytes;
};

// The forms of tests/codegen/instruction_forms_test.cpp: the documented Z80 instructions and
// the HD64180's own.
std::vector<InstructionForm> documentedForms();
// The forms of tests/codegen/undocumented_test.cpp, which --undocumented accepts.
std::vector<InstructionForm> undocumentedForms();

}  // namespace asm180::test
