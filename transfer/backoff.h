// A source that answered 429 or 503 asked to be left alone for a while: `backoff` turns its answer
// into a `Cooldown`, which travels as an error whose text tells the user when to retry.
#pragma once

#include <optional>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "transfer/response.h"

namespace marvolin {

struct Cooldown {
  int code = 0;                  // the HTTP status, 429 or 503
  WallClock::time_point until;   // the earliest retry
};

// "HTTP 503. Source is busy. Retry after Tue, 22 Dec 2026 15:04:05 CET." in local time.
std::string cooldownText(const Cooldown& c);
// The cooldown as an error that cooldownOf recognises anywhere in a wrap chain.
Error cooldownError(const Cooldown& c);
std::optional<Cooldown> cooldownOf(const Error& err);

// The retry time a busy answer asks for: "Retry-After" in seconds (at least 1) or as a later HTTP
// date; 1 s from `now` otherwise.
Cooldown backoff(const Response& r, WallClock::time_point now);
inline Cooldown backoff(const Response& r) { return backoff(r, WallClock::now()); }

}  // namespace marvolin
