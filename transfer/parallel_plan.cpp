#include "transfer/parallel_plan.h"

#include <algorithm>
#include <cstdint>

#include "transfer/limit_budget.h"

namespace marvolin {

namespace {
constexpr std::int64_t kMiB = 1048576;
constexpr int kMostStreams = 64;
constexpr int kStartSmall = 4;
constexpr int kStartLarge = 8;
constexpr std::int64_t kLargeFile = 256 * kMiB;  // starts with more streams
constexpr std::int64_t kBoostFile = 64 * kMiB;   // large enough for boost mode
constexpr int kStartBoost = 16;
constexpr int kRememberedHold = 3;  // samples to trust a remembered count before probing
}  // namespace

Opening openingOf(const Job& job, const State& state, int connections) {
  std::int64_t remaining = job.Size - job.Done;
  Opening o;
  Tuner& t = o.tuner;
  o.unlimitedCeiling = static_cast<int>(
      std::max<std::int64_t>(1, std::min<std::int64_t>({connections, kMostStreams, remaining / kMiB})));
  // Streams beyond what the speed limit can feed only hold more bytes on the way.
  t.ceiling = std::min(o.unlimitedCeiling, streamsFed(state.RateLimit));
  if (!job.Automatic) {
    t.current = t.ceiling;
    o.phase = phase::fixedLimit;
    return o;
  }
  t.current = std::min(t.ceiling, remaining >= kLargeFile ? kStartLarge : kStartSmall);
  if (state.Boost && remaining >= kBoostFile) {
    t.seeking = true;
    t.current = std::min(t.ceiling, kStartBoost);
    auto known = state.Hosts.find(job.Host);
    if (known != state.Hosts.end() && known->second > 0) {
      t.current = std::min(t.ceiling, std::max(known->second, kStartLarge));
      t.hold = kRememberedHold;
    }
  }
  o.phase = phase::measuring;
  return o;
}

void splitFresh(Job& job, int count) {
  if (job.Parts.size() != 1 || job.Parts[0].Pos != 0 || count < 1) return;
  std::int64_t q = job.Size / count;
  job.Parts.clear();
  for (int i = 0; i < count; ++i) {
    Part p;
    p.Start = p.Pos = q * i;
    p.End = i == count - 1 ? job.Size : q * i + q;
    job.Parts.push_back(p);
  }
}

bool followLimit(Tuner& tuner, int unlimitedCeiling, std::int64_t rate, bool fixed) {
  tuner.ceiling = std::min(unlimitedCeiling, streamsFed(rate));
  int count = fixed ? tuner.ceiling : std::min(tuner.current, tuner.ceiling);
  if (count == tuner.current) return false;
  tuner.current = count;
  tuner.from = 0;  // a probe above the new ceiling has nothing left to judge
  return true;
}

}  // namespace marvolin
