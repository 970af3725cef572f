// When queued jobs run: the schedule window, the start of runs up to the limit, the one-second
// tick (speeds, throughput history, retry timers, the window) and the orderly stop at shutdown.
#pragma once

#include "engine/engine.h"

namespace marvolin {

// Inside the daily schedule window now (always, with "Schedule" off or an empty window).
bool allowed(const Engine& e);
// Starts queued jobs, oldest first, while fewer than "Limit" are active. Caller holds the lock.
void schedule(Engine& e);
// The one-second tick of the main loop; takes the engine lock itself.
void tick(Engine& e);
// Stops every run, waits for every runner to end and saves. Called without the lock.
void stop(Engine& e);

}  // namespace marvolin
