// Compact views of an assembly for one-line directive cases, and checks shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "assemble.h"
#include "srecord_check.h"
#include "test_support.h"

namespace asm180::test {

// Object bytes as runs of consecutive addresses, in record order: "0100: 3E 01 | 8000: 00".
inline std::string layout(const Assembly& a) {
  std::string out;
  char text[8];
  bool first = true;
  uint16_t next = 0;
  for (auto [address, byte] : a.placed) {
    if (first || address != next) {
      std::snprintf(text, sizeof text, "%04X:", address);
      out += first ? "" : " | ";
      out += text;
    }
    std::snprintf(text, sizeof text, " %02X", byte);
    out += text;
    next = static_cast<uint16_t>(address + 1);
    first = false;
  }
  return out;
}

// The diagnostics as "LINE:COLUMN: TEXT", marked " (pass 2)" when found there, with " | "
// between them.
inline std::string diagnostics(const Assembly& a) {
  std::string out;
  for (const Diagnostic& d : a.diagnostics) {
    if (!out.empty()) out += " | ";
    out += std::to_string(d.line) + ':' + std::to_string(d.column) + ": " + messageText(d.message) +
           (d.pass2 ? " (pass 2)" : "");
  }
  return out;
}

// srec_info must read the object text without a checksum or format error.
inline void expectReadableObject(const std::string& object, bool intel) {
  TempDir dir;
  writeFile(dir.file("OBJECT"), object);
  EXPECT_EQ(srecordProblems(dir.file("OBJECT"), intel), "") << object;
}

}  // namespace asm180::test
