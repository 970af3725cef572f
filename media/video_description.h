// The description request of the fast path: the media tool asked only for its JSON description
// of the video, under a time limit of its own.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "engine/engine.h"
#include "media/media_info.h"

namespace marvolin {

struct VideoDescription {
  bool handled = false;  // the run ends here with `result` (a stop, or a site that wants proof)
  Result<> result;
  bool usable = false;  // `json` parsed into `info` with exactly one download
  std::string json;     // standard output as the tool printed it
  MediaInfo info;
};

// Paces the lookup, runs yt-dlp with `args` in `workDir` for at most 120 seconds and reads what
// it printed. A failed or timed-out tool, or a description of another shape, is simply not usable.
VideoDescription describeVideo(Engine& e, const Context& ctx, const std::vector<std::string>& args,
                               const std::string& workDir);

}  // namespace marvolin
