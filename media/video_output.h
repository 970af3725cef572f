// The check of the result path that the media tool reports: only a regular file directly in the
// job's work folder is taken.
#pragma once

#include <string>

#include "base/error.h"

namespace marvolin {

// The file to place for the tool's output path `output` (relative paths lie in `workDir`). The
// folder holding it must be the work folder itself, compared by file identity rather than by
// text, and the file in the work folder a regular file, not a link.
Result<std::string> videoOutput(const std::string& workDir, const std::string& output);

}  // namespace marvolin
