#include "srecord_check.h"

#include <sys/wait.h>

#include <cstdio>

namespace asm180::test {

std::string srecordProblems(const std::string& path, bool intel) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string command = "srec_info " + quoted + (intel ? " -Intel" : " -Motorola") + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run srec_info";
  std::string output;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status)) return "srec_info did not finish: " + output;
  if (WEXITSTATUS(status) == 127) return "srec_info is not installed (Debian package srecord)";
  if (WEXITSTATUS(status) == 0) return "";
  // srec_info refuses an Intel file that holds only its end record; that is no fault of
  // the file, so a refusal for that reason alone passes.
  bool onlyNoData = false;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    if (line.rfind("srec_info:", 0) == 0) {
      if (line.find("file contains no data") == std::string::npos) return output;
      onlyNoData = true;
    }
    at = end + 1;
  }
  return onlyNoData ? "" : (output.empty() ? "srec_info failed" : output);
}

}  // namespace asm180::test
