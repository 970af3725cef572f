// How a run of the segmented download begins: the stream ceiling, the starting count and mode of
// the tuner, the phase shown, and the first split of a fresh file into equal Parts.
#pragma once

#include "model/records.h"
#include "transfer/tuner.h"

namespace marvolin {

namespace phase {
inline constexpr const char* fixedLimit = "Fixed limit";
inline constexpr const char* measuring = "Measuring";
inline constexpr const char* backingOff = "Backing off";
inline constexpr const char* reducedLoad = "Reduced load";
}  // namespace phase

struct Opening {
  Tuner tuner;
  const char* phase = phase::measuring;
  int unlimitedCeiling = 1;  // the ceiling as it would be without a speed limit
};

// The tuner a run starts with, from the job's size and progress, its `Automatic` switch, the
// settings ("Boost", the remembered "Hosts" and the speed limit) and the connection limit.
Opening openingOf(const Job& job, const State& state, int connections);

// A fresh download (one Part, nothing written) becomes `count` equal Parts, the last one taking
// the remainder. Any other list of Parts, a resumed one, is left as it is.
void splitFresh(Job& job, int count);

// Follows a change of the speed limit to `rate` in a running tuner: the ceiling becomes what the
// limit can feed, at most `unlimitedCeiling`; a tuned run (`fixed` false) drops to it at once and
// may grow again by probing, a fixed run takes the new ceiling as its count, up or down.
// True when the count changed.
bool followLimit(Tuner& tuner, int unlimitedCeiling, std::int64_t rate, bool fixed);

}  // namespace marvolin
