#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "host/host.h"
#ifdef ASM180_HAVE_LSP
#include "lsp/server.h"
#endif

namespace {

// --lsp stands alone, as --help does: the language server on standard input and output.
int languageServer(asm180::host::Console& console) {
#ifdef ASM180_HAVE_LSP
  (void)console;
  const std::string_view title = asm180::driver::kTitleLine;
  return asm180::lsp::runLanguageServer(std::string(title.substr(title.rfind(" V") + 2)));
#else
  console.errorLine(
      "asm180: --lsp: this asm180 was built without its language server (nlohmann/json was not "
      "found when the build was configured)");
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace asm180;
  host::installSignalHandlers();
  host::Console& console = host::systemConsole();
  host::Host hostSystem{console, host::systemFileSystem(), host::systemClock()};
  int status = 2;
  try {
    std::vector<std::string> arguments = host::programArguments(argc, argv);
    if (arguments.size() == 1 && arguments[0] == "--lsp") return languageServer(console);
    int result = driver::runDriver(hostSystem, arguments, driver::realPhases());
    console.flush();  // a failing standard output makes the run fatal
    status = result;
  } catch (const host::FatalError& error) {
    console.errorLine(std::string("asm180: fatal: ") + error.what());
  } catch (const std::bad_alloc&) {
    console.errorLine("asm180: fatal: out of memory");
  } catch (const std::exception& error) {
    // Caught so that the stack unwinds and the temporary files go.
    console.errorLine(std::string("asm180: fatal: internal error: ") + error.what());
  }
  return status;
}
