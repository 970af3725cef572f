// Extra certificate authorities for origins with a CA of their own, such as a test server: the PEM
// file named by MARVOLIN_CA_FILE, trusted beside the system's roots. Nothing here turns checks off.
#pragma once

#include <string>

#include "base/error.h"

namespace marvolin {

// The file MARVOLIN_CA_FILE names, read from the environment once per process; "" when unset.
std::string extraRootsFile();

// Where a TLS connection finds the roots it trusts: `file` ("" for libcurl's own bundle), and
// beside it libcurl's own folder of roots when `withFolder`.
struct RootFiles {
  std::string file;
  bool withFolder = true;
};

// The roots of the system's bundle and those of `extra` ("" for none), in one file where that can be
// made. libcurl over GnuTLS keeps the roots it has parsed for the later connections of a multi handle
// only when they come from one file and no folder; with Debian's folder beside a file it parsed both,
// every root twice, for each new connection: 3.6 MiB per connection at 64 streams, and a good part of
// the CPU of a download. Without a bundle of the system's (schannel has none), or when the joined
// file cannot be made, `extra` stays beside the folder.
RootFiles rootFiles(const std::string& extra);

// Checks once at start that the named file can be read and holds a PEM certificate, so that a
// mistyped name stops start-up instead of failing every download later.
Result<> checkExtraRoots();

}  // namespace marvolin
