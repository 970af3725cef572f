// Video jobs: the runner of the "video" mode, which drives the media tool yt-dlp in the job's
// work folder (after trying the fast path when "Boost" is on) and places the result.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// The runner of video jobs, called without the engine lock. Success means the result was placed
// in the download folder; an error's text is the user-facing message.
Result<> video(Engine& e, const Context& ctx, const JobPtr& job, int connections);

}  // namespace marvolin
