// Loaded into the program under test with LD_PRELOAD: right after the first rename that
// succeeds, the process sends itself SIGTERM, as an interrupt in the last moment of a run
// would come, between one output taking its name and the next.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static bool sent = false;
  const int result = real(from, to);
  if (result == 0 && !sent) {
    sent = true;
    kill(getpid(), SIGTERM);
  }
  return result;
}
