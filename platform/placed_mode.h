// The permissions of a file placed in the download folder. Work files, the state and the key are
// private to the user (0600); a finished download is the user's file like any other, so that other
// users and services of the machine can read what was downloaded for them.
#pragma once

#include <string>

#include "base/error.h"

namespace marvolin {

// The mode a new file of this process gets: 0666 less the process's umask.
unsigned placedMode();

// Gives the file at `path` that mode.
Result<> givePlacedMode(const std::string& path);

}  // namespace marvolin
