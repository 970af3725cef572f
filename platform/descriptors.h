// The process's budget of open file descriptors (sockets, files, pipes).
#pragma once

#include <cstddef>

namespace marvolin {

// Raises the soft limit on open descriptors to the hard limit, so that a burst of connections or
// files does not run out of the low default while the system would allow more. Failures are
// ignored: the old limit simply stays.
void raiseDescriptorLimit();

// How many descriptors the process may hold open now (the soft limit); a large number when the
// system sets none.
std::size_t descriptorLimit();

}  // namespace marvolin
