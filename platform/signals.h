// The interrupt and terminate signals, delivered as plain calls on a thread of their own.
#pragma once

#include <functional>

namespace marvolin {

// Blocks the interrupt and terminate signals in the calling thread, and so in every thread it
// starts later, and ignores broken-pipe signals (a vanished peer is an error value instead).
// Call it first, before any thread exists; programs started later get the default actions back.
void holdStopSignals();
// Starts a thread that calls `onSignal` each time an interrupt or terminate signal arrives,
// also for one that came in since holdStopSignals.
void watchStopSignals(std::function<void()> onSignal);

}  // namespace marvolin
