// The action requests of the dashboard, the browser extension and the phone app: add links,
// pause, resume and remove transfers, open the download folder, change the settings, quit.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "model/records.h"

namespace marvolin {

// Performs `cmd` for `source` ("Dashboard", "Chrome" or "Phone", the `Source` of an added job).
// The caller holds the engine lock for the whole call. A non-empty `Engine::acting` limits the
// call to that device's jobs. The result is the answer body: {"ID":...} of the new job after
// "add" of one "URL"; after "add" with "URLs", a list with, for each link in order, {"ID":...}
// of its job or {"Error":...} with the message that refused it; empty (no content) otherwise.
// An error's text is the message for the user.
Result<std::string> command(Engine& e, std::string_view source, const Command& cmd);

}  // namespace marvolin
