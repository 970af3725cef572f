// The global speed limiter: every stream of every file job books the bytes it received and sleeps
// until they fit under the configured rate. It has its own lock, held only for the arithmetic.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/context.h"

namespace marvolin {

class Limiter {
 public:
  // Sets the limit in bytes per second; below 1 means unlimited. Forgets what was booked so far.
  void set(std::int64_t rate);
  std::int64_t rate();  // 0 when unlimited

  // `madeFor` of bytes that every limit books.
  static constexpr std::int64_t kAnyLimit = -1;

  // Called after `bytes` were received and written: returns once they fit under the limit, or as
  // soon as `ctx` ends (then false). Delays of 5 ms or less are not slept but stay booked.
  // `madeFor` is the limit the bytes' connection was made for: under another one they are not
  // booked, as their stream is about to end and start again for the new limit.
  bool wait(const Context& ctx, std::int64_t bytes, std::int64_t madeFor = kAnyLimit);

  // The booking step of `wait` at time `now`: how long the caller must sleep for its bytes.
  // Each caller books before it sleeps, so concurrent callers queue one behind the other.
  Clock::duration book(std::int64_t bytes, Clock::time_point now, std::int64_t madeFor = kAnyLimit);

 private:
  std::mutex mu_;
  std::int64_t rate_ = 0;
  Clock::time_point next_{};  // when the bytes granted so far are paid for
};

}  // namespace marvolin
