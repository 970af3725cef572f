// The engine-wide guards of video-site lookups: at most one lookup every 5 seconds across all
// jobs, and the 20-minute window after a site asked for proof of a real viewer. Both run on the
// engine's clock.
#pragma once

#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// Returns when this caller may contact a video site: each caller reserves the next free slot,
// first come first served, and keeps it even when its context ends first (then its error).
Result<> paceLookup(Engine& e, const Context& ctx);

// Returns at `untilMs` (Unix ms) on the engine's clock, or with the context's error when it ends
// first.
Result<> waitUntil(Engine& e, const Context& ctx, std::int64_t untilMs);

// Marks video sites as blocking for the next 20 minutes; a later call pushes the end further.
// Takes the engine lock.
void noteBlocked(Engine& e);

// While sites count as blocking (`blocked` is read by the caller under the engine lock): the
// blocked message with the minutes left; otherwise nothing.
std::optional<std::string> blockedNotice(std::int64_t blocked, std::int64_t nowMs);

}  // namespace marvolin
