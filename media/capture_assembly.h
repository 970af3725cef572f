// The end of a browser capture: once the extension declares it complete, the tracks are joined
// with ffmpeg (or a single track is taken as it is) in a background thread and the result goes
// to the download folder.
#pragma once

#include <memory>
#include <string>

#include "api/http_message.h"
#include "base/error.h"
#include "engine/engine.h"
#include "media/capture.h"

namespace marvolin {

// "/api/import-done": accepts the end of capture `id` and starts its assembly, or refuses.
// Called without the engine lock; `id` has been checked to be a plain capture identifier.
void joinCapture(Engine& e, HttpResponse& res, const std::string& id);

// The background thread of one assembly: joins and places, then settles the job and forgets the
// capture. Counted in the engine's wait group, which it leaves when it ends.
void assemble(Engine& e, const std::shared_ptr<Capture>& capture);

// Produces the result of the capture and places it; success means it lies in the download folder.
Result<> joinTracks(Engine& e, const std::shared_ptr<Capture>& capture);

}  // namespace marvolin
