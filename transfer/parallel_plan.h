// How a run of the segmented download begins: the stream ceiling, the starting count and mode of
// the tuner, the phase shown, and the first split of a fresh file into equal Parts.
#pragma once

#include "core/records.h"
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
};

// The tuner a run starts with, from the job's size and progress, its `Automatic` switch, the
// settings ("Boost" and the remembered "Hosts") and the connection limit.
Opening openingOf(const Job& job, const State& state, int connections);

// A fresh download (one Part, nothing written) becomes `count` equal Parts, the last one taking
// the remainder. Any other list of Parts, a resumed one, is left as it is.
void splitFresh(Job& job, int count);

}  // namespace marvolin
