// The ffmpeg join: one video track and one audio track copied, without re-encoding, into one file
// whose extension picks the container.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace marvolin {

struct JoinOutcome {
  // Success only when ffmpeg exited with status 0, which means the output file is complete; any
  // other outcome leaves the output as garbage for the caller to remove.
  Result<> result;
  // ffmpeg's standard output and standard error together, lines joined by "\n" (bounded).
  std::string output;
};

// Runs ffmpeg in `workDir` with `video` as first input, `audio` as second and `output` as result,
// killed when `ctx` stops. Relative paths are taken inside `workDir`, so that no path can be read
// as one of ffmpeg's options.
JoinOutcome ffmpegJoin(const Context& ctx, const std::string& workDir, const std::string& video,
                       const std::string& audio, const std::string& output);

}  // namespace marvolin
