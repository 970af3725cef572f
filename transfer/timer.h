// One-shot timers on one process-wide timer thread. A timer's function runs on that thread, so it
// must only do something short, such as stopping a context.
#pragma once

#include <cstdint>
#include <functional>

#include "base/context.h"

namespace marvolin {

using TimerId = std::uint64_t;

// Runs `fn` once after `delay` unless disarmed first.
TimerId armTimer(Clock::duration delay, std::function<void()> fn);
// Cancels the timer; false when it has already fired (or is firing right now).
bool disarmTimer(TimerId id);

}  // namespace marvolin
