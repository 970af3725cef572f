// The system's package manager, through which the video tool setup installs the media tools.
#pragma once

#include <string>

namespace marvolin {

struct PackageManager {
  std::string name;  // "APT" here; "" when there is none
  std::string path;  // absolute path of its program
};

// The package manager that can install the media tools on this computer now, looked up afresh.
PackageManager findPackageManager();

// The process may install packages itself; otherwise the package manager is started through
// "sudo", which asks for the user's password on the console.
bool runsAsAdministrator();

}  // namespace marvolin
