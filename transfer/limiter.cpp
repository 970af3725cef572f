#include "transfer/limiter.h"

namespace marvolin {

namespace {
// Waits this short are not worth waking a fast stream for; the booked time is paid by a later wait.
constexpr auto kSmallestSleep = std::chrono::milliseconds(5);
}  // namespace

void Limiter::set(std::int64_t rate) {
  std::lock_guard lk(mu_);
  rate_ = rate >= 1 ? rate : 0;
  next_ = {};
}

std::int64_t Limiter::rate() {
  std::lock_guard lk(mu_);
  return rate_;
}

Clock::duration Limiter::book(std::int64_t bytes, Clock::time_point now, std::int64_t madeFor) {
  std::lock_guard lk(mu_);
  if (rate_ <= 0 || (madeFor != kAnyLimit && madeFor != rate_)) return Clock::duration::zero();
  // Bytes that arrived while nobody waited are not carried over: the booking never lags behind now.
  if (next_ < now) next_ = now;
  auto cost = static_cast<std::int64_t>(static_cast<double>(bytes) / static_cast<double>(rate_) * 1e9);
  next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(cost));
  return next_ - now;
}

bool Limiter::wait(const Context& ctx, std::int64_t bytes, std::int64_t madeFor) {
  auto delay = book(bytes, Clock::now(), madeFor);
  if (delay <= kSmallestSleep) return !ctx.stopped();
  return ctx.sleepFor(delay);
}

}  // namespace marvolin
