#include "driver/driver.h"

namespace asm180::driver {

int runDriver(host::Host&, const std::vector<std::string>&, Phases&) {
  throw host::FatalError("the driver is not built yet");
}

}  // namespace asm180::driver
