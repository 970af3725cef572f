// Choosing the next stretch for a free stream of a segmented download: an idle Part, or half of the
// largest remaining work of a busy one. Called with the engine lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/records.h"

namespace marvolin {

// One range request of one stream: bytes [start, end) of the Part at index `part` of the job's
// Parts. Parts are only ever appended during a run, so the index stays valid.
struct RequestRange {
  std::size_t part = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Reserves at most `chunk` bytes of an idle Part, splitting a busy Part when none is idle.
// None when nothing is left that is worth a stream of its own.
std::optional<RequestRange> reserve(Job& job, std::int64_t chunk);

// The stretch one request asks for. `laneRate` is the smoothed speed of one stream; while the
// stream count may still grow, the stretch is kept small enough that new streams find work.
std::int64_t chunkSize(std::int64_t laneRate, bool mayGrow, int current, std::int64_t remainingAtStart);

}  // namespace marvolin
