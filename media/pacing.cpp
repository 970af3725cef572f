#include "media/pacing.h"

#include <algorithm>
#include <chrono>

#include "media/video_failure.h"
#include "model/sentences.h"

namespace marvolin {

namespace {

constexpr std::int64_t lookupGapMs = 5'000;
constexpr std::int64_t blockedMs = 20 * 60'000;
// The wait looks at the engine's clock this often, so that a clock a test moves is seen soon.
constexpr std::int64_t pollMs = 200;

}  // namespace

Result<> paceLookup(MediaHost& e, const Context& ctx) {
  std::int64_t slot;
  {
    std::lock_guard lk(e.pacing.gate);
    slot = std::max(e.pacing.lastLookup + lookupGapMs, unixMillis(e.now()));
    e.pacing.lastLookup = slot;
  }
  return waitUntil(e, ctx, slot);
}

Result<> waitUntil(MediaHost& e, const Context& ctx, std::int64_t untilMs) {
  for (;;) {
    std::int64_t left = untilMs - unixMillis(e.now());
    if (left <= 0) return {};
    if (!ctx.sleepFor(std::chrono::milliseconds(std::min(left, pollMs)))) return fail(ctx.reason());
  }
}

void noteBlocked(MediaHost& e) {
  std::lock_guard lk(e.mu);
  e.pacing.blocked = unixMillis(e.now()) + blockedMs;
}

std::optional<std::string> blockedNotice(std::int64_t blocked, std::int64_t nowMs) {
  if (blocked <= nowMs) return std::nullopt;
  return std::string(sentence::viewerProof) + " About " + std::to_string((blocked - nowMs) / 60'000 + 1) +
         " minutes left.";
}

}  // namespace marvolin
