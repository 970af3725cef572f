// The download driver of file jobs: one probe of the link, then either one plain stream or parallel
// byte ranges of one proven version, resuming what an earlier run left, and finishing at the end.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// The runner of file jobs. Success means the file is finished and placed in the download folder.
// When the server stops serving ranges midway, the download starts over once as one stream.
Result<> download(Engine& e, const Context& ctx, const JobPtr& job, int connections);

// One attempt into the work file `path`. `ranged` allows byte ranges (up to `connections`
// streams). `direct`: the job's own link is the file, so web pages are refused, the name comes
// from "Content-Disposition" and the attempt ends in finish; without it the closed work file stays.
Result<> downloadAttempt(Engine& e, const Context& ctx, const JobPtr& job, int connections, bool ranged,
                         const std::string& path, bool direct);

// The work file of a download: "payload.part" in the job's work folder.
std::string payloadPath(const Engine& e, const Job& job);

}  // namespace marvolin
