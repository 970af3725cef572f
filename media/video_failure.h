// The media tool's error lines turned into the product's own messages.
#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// The user-facing message for one "ERROR:" line of the tool, or "" when the line is none of the
// failures we know (the run's failure text then stays as it was).
std::string mediaFailure(std::string_view line);

}  // namespace marvolin
