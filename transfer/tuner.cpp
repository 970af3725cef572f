#include "transfer/tuner.h"

#include <algorithm>

namespace marvolin {

namespace {
constexpr int kRestNormal = 20;   // samples at rest after the last worthwhile step, normal mode
constexpr int kRestBoost = 30;    // the same in boost mode
constexpr int kGiveUpNormal = 5;  // samples to wait after a probe that did not pay, normal mode
constexpr int kGiveUpBoost = 8;
constexpr int kFailureHold = 10;  // samples to wait after a stream failure
constexpr int kBoostProbeSamples = 2;
constexpr double kNormalGain = 1.08;  // a normal probe must beat its yardstick by 8 %
constexpr double kBoostKeep = 0.85;   // a boost probe is kept unless throughput fell more than 15 %

// NaN, zero and negative samples all mean that nothing arrived.
bool positive(double x) { return x > 0; }
}  // namespace

int Tuner::probeCount() const {
  int next = std::min(ceiling, 2 * current);
  if (upper > current) next = std::min(next, (upper + current) / 2);
  int smallest = std::max(1, current / 4);
  return next - current < smallest ? 0 : next;
}

const char* Tuner::rest(int samples) {
  upper = 0;
  hold = samples;
  return current >= ceiling ? phase::atLimit : phase::steady;
}

const char* Tuner::giveUp(int samples) {
  upper = current;
  current = from;
  from = 0;
  hold = samples;
  return phase::steady;
}

const char* Tuner::sample(double x) {
  if (!positive(x)) return phase::waitingForData;
  if (from > 0) {
    if (x < kNormalGain * base) return giveUp(kGiveUpNormal);
    from = 0;
  }
  if (hold > 0) {
    --hold;
    return phase::steady;
  }
  int next = probeCount();
  if (next == 0) return rest(kRestNormal);
  from = current;
  base = x;
  current = next;
  return phase::scalingUp;
}

const char* Tuner::seek(double x) {
  if (!positive(x)) return phase::waitingForData;
  if (x > peak) {
    peak = x;
    peakCount = current;
  }
  if (from == 0) {
    before = last;
    last = x;
  } else {
    best = std::max(best, x);
    if (--left > 0) return phase::scalingUp;
    if (best < kBoostKeep * base) {
      last = 0;
      before = 0;
      return giveUp(kGiveUpBoost);
    }
    from = 0;
    last = best;
    before = 0;
  }
  if (hold > 0) {
    --hold;
    return phase::steady;
  }
  int next = probeCount();
  if (next == 0) return rest(kRestBoost);
  base = before > 0 ? (last + before) / 2 : last;
  from = current;
  current = next;
  best = 0;
  left = kBoostProbeSamples;
  return phase::scalingUp;
}

void Tuner::halve() {
  current = std::max(1, current / 2);
  from = 0;
  upper = 0;
  hold = kFailureHold;
}

}  // namespace marvolin
