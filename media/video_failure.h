// The media tool's error lines turned into the product's own messages.
#pragma once

#include <string_view>

#include "base/error.h"

namespace marvolin {

// The user-facing failure for one "ERROR:" line of the tool, of ErrorKind::viewerCheck when the site
// asked for proof of a real viewer; an empty error when the line is none of the failures we know
// (the run's failure then stays as it was).
Error mediaFailure(std::string_view line);

}  // namespace marvolin
