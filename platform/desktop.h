// The desktop's own programs: the default browser and the file manager.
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

}  // namespace marvolin
