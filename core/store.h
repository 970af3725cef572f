// The engine's persistence: opening the engine from its download folder (work folder, queue,
// key, shared clients), saving the queue atomically, and checking a download folder the user
// types into the settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// Creates the one engine from the download folder `folder`: makes ".vorn" (0700) in it, loads
// and repairs state.json, reads or creates the key. Errors are meant to end start-up.
Result<std::unique_ptr<Engine>> openEngine(const std::string& folder);

// Flushes the open output files of running jobs, then replaces state.json with the whole State
// through state.tmp. The outcome is left in e.storageError. The caller holds e.mu.
void save(Engine& e);

// Checks a download folder typed into the settings ("~" for the home folder, otherwise an
// absolute path): creates it and proves that files can be written there. Returns the cleaned
// path; the error's text is meant for the user.
Result<std::string> resolveFolder(std::string_view text);

}  // namespace marvolin
