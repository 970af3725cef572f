// Wall-clock times as stored in records: whole milliseconds since the Unix epoch, 0 meaning none.
#pragma once

#include <chrono>
#include <cstdint>

namespace marvolin {

using WallClock = std::chrono::system_clock;

inline std::int64_t unixMillis(WallClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
inline std::int64_t nowMillis() { return unixMillis(WallClock::now()); }

}  // namespace marvolin
