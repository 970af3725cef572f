// Extra certificate authorities for origins with a CA of their own, such as a test server: the PEM
// file named by MARVOLIN_CA_FILE, trusted beside the system's roots. Nothing here turns checks off.
#pragma once

#include <string>

#include "base/error.h"

namespace marvolin {

// The file MARVOLIN_CA_FILE names, read from the environment once per process; "" when unset.
std::string extraRootsFile();

// Checks once at start that the named file can be read and holds a PEM certificate, so that a
// mistyped name stops start-up instead of failing every download later.
Result<> checkExtraRoots();

}  // namespace marvolin
