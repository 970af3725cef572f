// The figures of received bytes that the dashboard shows: the total since start, the last minute
// second by second and its peak. Owned by the Engine (`MediaHost::throughput`); the runs credit
// what they received when they end (`creditReceived`), the tick (engine/scheduler.h) adds the
// active runs' bytes each second, and the state document reads it, always with the engine lock
// held.
#pragma once

#include <array>
#include <cstdint>

#include "model/records.h"

namespace marvolin {

// Guarded by the engine lock, all of it.
struct Throughput {
  std::int64_t received = 0;               // bytes received by all jobs since start
  std::int64_t carry = 0;                  // bytes credited by runs that ended since the last tick
  std::array<std::int64_t, 60> history{};  // bytes received in each of the last 60 s, oldest first
  std::int64_t peak = 0;                   // the largest one-second total since start
};

// Counts the bytes `job` received since the last tick into the totals when a run or a track ends
// between ticks, so that the history misses nothing. The engine lock is held.
inline void creditReceived(Throughput& t, const Job& job) {
  std::int64_t bytes = job.Done - job.run().prev;
  if (bytes <= 0) return;  // a restarted download set Done back below what the tick last saw
  t.received += bytes;
  t.carry += bytes;
}

}  // namespace marvolin
