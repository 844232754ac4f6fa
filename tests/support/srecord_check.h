// Reads an object file with srecord's srec_info, an independent reader of both formats.
#pragma once

#include <string>

namespace asm180::test {

// "" when srec_info reads the file without an error; otherwise what it reported.
// intel selects Intel HEX, otherwise Motorola S-records.
std::string srecordProblems(const std::string& path, bool intel);

}  // namespace asm180::test
