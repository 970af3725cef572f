#include <limits>

#include "platform/descriptors.h"

namespace marvolin {

// Windows sets no budget of its own on a process's sockets and kernel handles (only memory
// bounds them), so there is nothing to raise and no limit to report.
void raiseDescriptorLimit() {}

std::size_t descriptorLimit() { return std::numeric_limits<std::size_t>::max(); }

}  // namespace marvolin
