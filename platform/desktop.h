// The desktop's own programs: the default browser, the file manager and the program a file type
// opens with.
#pragma once

#include <string>

#include "base/error.h"

namespace marvolin {

// Opens `url` in the default browser without waiting; failures are ignored, and nothing happens
// when there is no desktop session.
void openInBrowser(const std::string& url);
// Shows `path` in the file manager without waiting. The error of starting the file manager is
// the result, and without a desktop session there is none to start.
Result<> openFolder(const std::string& path);
// Opens the file at `path` with the desktop's default program for its type, without waiting. The
// error of starting it is the result; without a desktop session there is nothing to start.
Result<> openFile(const std::string& path);

}  // namespace marvolin
