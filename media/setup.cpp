#include "media/setup.h"

#include "platform/system.h"

namespace marvolin {

Installer packageManager(bool remote) { return Installer{remote ? std::string() : packageManager()}; }

// Installing through a package manager comes with the tool setup itself; until then, and on
// every platform without a package manager, a setup cannot start.
Result<> startSetup(Engine&, const Installer&) {
  return fail("Video setup is unavailable. Check Settings for installation options.");
}

}  // namespace marvolin
