// Choosing the next stretch for a free stream of a segmented download: an idle Part, or a piece of
// the remaining work of a busy one. Called with the engine lock held.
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

// How the streams take the file. `spread` starts them on equal Parts over the whole file and a
// free stream takes the upper half of the largest unreserved tail, so streams stay far apart.
// `fromFront` hands out stretches one after another from the first byte (a free stream takes the
// stretch right after the last one reserved, and an idle Part nearest the start first): the file
// is then finished without a gap from its start, up to a window of the stretches in flight, which
// lets a digest computed while the bytes arrive keep up with them.
enum class Order { spread, fromFront };

// Reserves at most `chunk` bytes of an idle Part, splitting a busy Part when none is idle.
// None when nothing is left that is worth a stream of its own.
std::optional<RequestRange> reserve(Job& job, std::int64_t chunk, Order order = Order::spread);

// The stretch one request asks for. `laneRate` is the smoothed speed of one stream; while the
// stream count may still grow, the stretch is kept small enough that new streams find work. Taken
// from the front, the `current` streams' stretches together are kept near a window the digest
// hashes in a fraction of a second, since that is what is left to hash after the last byte.
std::int64_t chunkSize(std::int64_t laneRate, bool mayGrow, int current, std::int64_t remainingAtStart,
                       Order order = Order::spread);

}  // namespace marvolin
