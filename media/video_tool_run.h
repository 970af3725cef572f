// One run of the media tool over a video job: its output read line by line as it comes, the
// progress folded into the job, the error lines turned into our message.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// Runs yt-dlp with `args` in `workDir` and returns the output path from its last "FILE" line.
// A stop returns the context's error whatever the tool printed; a failed run or one without an
// output path returns the last known failure text, else the generic "Video unavailable" message.
Result<std::string> runVideoTool(Engine& e, const Context& ctx, const JobPtr& job, const std::string& workDir,
                                 const std::vector<std::string>& args);

}  // namespace marvolin
