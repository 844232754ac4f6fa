// Runs a command COUNT times, one process after another as make starts them, and prints the
// seconds of one round and the peak memory of the largest process in kilobytes. A run of a
// small source takes a millisecond or two, less than the shell needs to start a timer, so the
// rounds are timed here, by the monotonic clock around the spawns.
//
//   repeat COUNT [--each NAME...] -- COMMAND [ARG...]
//
// With --each, a round runs the command once for each NAME, with every "{}" in its arguments
// replaced by that name (fifty sources assembled one after another). Standard input, output
// and error are /dev/null. A command that cannot be started or that does not end with status
// 0 ends the rounds with status 2, so that a broken peer never shows as fast.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string replaced(std::string text, const std::string& name) {
  for (size_t at = 0; (at = text.find("{}", at)) != std::string::npos; at += name.size())
    text.replace(at, 2, name);
  return text;
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: repeat COUNT [--each NAME...] -- COMMAND [ARG...]\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  std::vector<std::string> names;
  int k = 2;
  if (std::strcmp(argv[k], "--each") == 0)
    for (++k; k < argc && std::strcmp(argv[k], "--") != 0; ++k) names.emplace_back(argv[k]);
  if (k >= argc || std::strcmp(argv[k], "--") != 0 || k + 1 >= argc || count < 1) {
    std::fprintf(stderr, "repeat: expected COUNT, then -- and the command\n");
    return 2;
  }
  if (names.empty()) names.emplace_back("");
  // Every argument list is made before the clock starts.
  std::vector<std::vector<std::string>> commands;
  for (const std::string& name : names) {
    std::vector<std::string> args;
    for (int a = k + 1; a < argc; ++a) args.push_back(replaced(argv[a], name));
    commands.push_back(std::move(args));
  }
  std::vector<std::vector<char*>> argvs;
  for (std::vector<std::string>& args : commands) {
    std::vector<char*> v;
    for (std::string& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    argvs.push_back(std::move(v));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

  long peak = 0;
  const double start = now();
  for (long round = 0; round < count; ++round) {
    for (std::vector<char*>& v : argvs) {
      pid_t pid;
      if (posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ) != 0) {
        std::perror(v[0]);
        return 2;
      }
      int status = 0;
      rusage usage{};
      if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "repeat: %s failed (status %d)\n", v[0], status);
        return 2;
      }
      if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
    }
  }
  std::printf("%.6f %ld\n", (now() - start) / static_cast<double>(count), peak);
  return 0;
}
