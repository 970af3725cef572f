#include "transfer/reserve.h"

#include <algorithm>

namespace marvolin {

namespace {
constexpr std::int64_t kMiB = 1048576;
constexpr std::int64_t kSmallestTail = kMiB;          // an unreserved tail worth splitting off
constexpr std::int64_t kSmallestInFlight = 2 * kMiB;  // an in-flight stretch worth halving
constexpr std::int64_t kSlowLane = 2 * kMiB;          // streams up to this speed get the base chunk
constexpr std::int64_t kBaseChunk = 8 * kMiB;
constexpr std::int64_t kLargestChunk = 64 * kMiB;
// The stretches in flight from the front, all streams together: SHA-256 reads about 2 GB/s from
// the page cache, so this much is hashed in an eighth of a second after the last byte.
constexpr std::int64_t kFrontWindow = 256 * kMiB;

// Moves [mid, End) of Parts[index] into a new Part at the end of the list; returns its index.
std::size_t splitAt(Job& job, std::size_t index, std::int64_t mid) {
  Part upper;
  upper.Start = mid;
  upper.Pos = mid;
  upper.End = job.Parts[index].End;
  job.Parts[index].End = mid;
  job.Parts.push_back(upper);
  return job.Parts.size() - 1;
}

std::optional<std::size_t> choose(Job& job, Order order) {
  std::optional<std::size_t> idle, busy, inFlight;
  auto& parts = job.Parts;
  bool front = order == Order::fromFront;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    if (p.Pos >= p.End) continue;
    if (!p.Busy) {
      if (!idle || (front ? p.Start < parts[*idle].Start : p.End - p.Pos > parts[*idle].End - parts[*idle].Pos))
        idle = i;
      continue;
    }
    if (!busy || p.End - p.reserved > parts[*busy].End - parts[*busy].reserved) busy = i;
    if (p.reserved > p.Pos &&
        (!inFlight || p.reserved - p.Pos > parts[*inFlight].reserved - parts[*inFlight].Pos))
      inFlight = i;
  }
  if (idle) return idle;
  if (busy) {
    Part& p = parts[*busy];
    if (p.End - p.reserved >= kSmallestTail)
      return splitAt(job, *busy, front ? p.reserved : p.reserved + (p.End - p.reserved) / 2);
  }
  if (!inFlight) return std::nullopt;
  Part& p = parts[*inFlight];
  if (p.reserved - p.Pos < std::max(kSmallestInFlight, 2 * job.run().laneRate)) return std::nullopt;
  // The running stream stops at mid: its Part's end and reservation both move down to it.
  std::int64_t mid = p.Pos + (p.reserved - p.Pos) / 2;
  p.reserved = mid;
  return splitAt(job, *inFlight, mid);
}
}  // namespace

std::optional<RequestRange> reserve(Job& job, std::int64_t chunk, Order order) {
  auto index = choose(job, order);
  if (!index) return std::nullopt;
  Part& p = job.Parts[*index];
  p.Busy = true;
  p.reserved = p.Pos + std::min(chunk, p.End - p.Pos);
  return RequestRange{*index, p.Pos, p.reserved};
}

std::int64_t chunkSize(std::int64_t laneRate, bool mayGrow, int current, std::int64_t remainingAtStart,
                       Order order) {
  std::int64_t streams = std::max(current, 1);
  std::int64_t chunk = laneRate <= kSlowLane ? kBaseChunk : std::min(4 * laneRate, kLargestChunk);
  if (order == Order::fromFront) chunk = std::min(chunk, std::max(kBaseChunk, kFrontWindow / streams));
  if (mayGrow) chunk = std::max(std::min(chunk, remainingAtStart / (4 * streams)), kMiB);
  return chunk;
}

}  // namespace marvolin
