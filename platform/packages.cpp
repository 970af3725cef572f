#include "platform/packages.h"

#include <unistd.h>

#include "platform/programs.h"

namespace marvolin {

namespace {

// A fixed path rather than a search: the program that may be run as the administrator must not
// be whatever a folder early on the search path offers under that name.
const char* const aptGet = "/usr/bin/apt-get";

}  // namespace

PackageManager findPackageManager() {
  if (findProgram(aptGet).empty()) return {};
  return {"APT", aptGet};
}

bool runsAsAdministrator() { return ::geteuid() == 0; }

}  // namespace marvolin
