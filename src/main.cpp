#include <exception>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/host.h"

int main(int argc, char** argv) {
  using namespace asm180;
  host::installSignalHandlers();
  host::Console& console = host::systemConsole();
  host::Host hostSystem{console, host::systemFileSystem(), host::systemClock()};
  int status = 2;
  try {
    std::vector<std::string> arguments = host::programArguments(argc, argv);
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
