// The fast video path: the media tool only describes the video, and when the chosen formats are
// plain HTTP(S) files the engine's own parallel download fetches them, then ffmpeg joins them.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

struct FastOutcome {
  bool handled = false;  // the run is over with `result`; otherwise the media tool downloads
  Result<> result;
};

// Called without the engine lock with the video run's argument list (without the link). When it
// answers not handled the job is as the media tool's own download expects it, and a description
// worth reusing is in "info.json".
FastOutcome fastVideo(Engine& e, const Context& ctx, const JobPtr& job, const std::vector<std::string>& args,
                      int connections);

// The argument list of the description request: `args` without the options of a download, then
// "--dump-single-json", "--" and `url`.
std::vector<std::string> descriptionArguments(const std::vector<std::string>& args, const std::string& url);

}  // namespace marvolin
