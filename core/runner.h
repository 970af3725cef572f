// The job runner: one thread per active job, which hands the job to the runner of its mode and
// settles the outcome when that returns.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// The body of a run's thread: work folder, mode runner, then `settle` under the engine lock.
// Ends with `Engine::wg` counted down.
void run(Engine& e, const Context& ctx, const JobPtr& job, int connections);

// Settles a run that returned `outcome` (`stopped`: its stop context was cancelled): status,
// retry of the video site's check, counters, and the next start. Caller holds the lock.
void settle(Engine& e, const JobPtr& job, const Result<>& outcome, bool stopped);

}  // namespace marvolin
