/*
 * Turns a busy answer into a retry time and carries that time through an error chain. backoff
 * computes the Cooldown, cooldownError packs it into two nested errors above a shared kind, and
 * cooldownOf walks the causes to unpack it. The packed text must keep the form both sides agree
 * on.
 */
#include "transfer/backoff.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "base/number.h"
#include "transfer/http_date.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

// The kind of every cooldown error. Its cause carries the code and the time in a private form
// ("CODE MILLIS"), so that the fields survive the trip through an Error.
const Error& cooldownKind() {
  static const Error kind("cooldown");
  return kind;
}

}  // namespace

std::string cooldownText(const Cooldown& c) {
  std::time_t t = WallClock::to_time_t(c.until);
  std::tm local{};
  ::localtime_r(&t, &local);
  char when[64];
  std::strftime(when, sizeof when, "%a, %d %b %Y %H:%M:%S %Z", &local);
  return "HTTP " + std::to_string(c.code) + ". Source is busy. Retry after " + when + ".";
}

Error cooldownError(const Cooldown& c) {
  Error fields =
      Error::wrap(std::to_string(c.code) + " " + std::to_string(unixMillis(c.until)), cooldownKind());
  return Error::wrap(cooldownText(c), fields);
}

std::optional<Cooldown> cooldownOf(const Error& err) {
  for (const Error* e = &err; e; e = e->cause()) {
    const Error* kind = e->cause();
    // Only the error directly above the bare kind holds the fields; the user-facing text and outer
    // wraps have a longer chain below them and are passed over.
    if (!kind || kind->cause() || !kind->is(cooldownKind())) continue;
    Cooldown c;
    std::int64_t millis = 0;
    const std::string& s = e->text();
    auto space = s.find(' ');
    if (space == std::string::npos) return std::nullopt;
    c.code = parseLeadingNumber<int>(std::string_view(s).substr(0, space)).value_or(c.code);
    // An unreadable time stays 0, the clock's epoch, so the retry counts as long due.
    millis = parseLeadingNumber<std::int64_t>(std::string_view(s).substr(space + 1)).value_or(millis);
    c.until = WallClock::time_point(std::chrono::milliseconds(millis));
    return c;
  }
  return std::nullopt;
}

Cooldown backoff(const Response& r, WallClock::time_point now) {
  Cooldown c{r.status, now + 1s};
  std::string retry = r.header("Retry-After");
  if (auto seconds = parseNumber<std::int32_t>(retry)) {
    // "120" gives now + 120 s; "0" or a negative number keeps the 1 s set above.
    if (*seconds >= 1) c.until = now + std::chrono::seconds(*seconds);
    return c;
  }
  if (auto date = parseHttpDate(retry); date && *date > now + 1s) c.until = *date;
  return c;
}

}  // namespace marvolin
