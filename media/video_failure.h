// The media tool's error lines turned into the product's own messages.
#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// The answer to a video site that asked for proof of a real viewer. It contains "proof you are a
// real viewer", by which the job runner knows to retry the job by itself.
extern const char* const blockedMessage;

// A run that ends without a usable result and without a failure we know.
extern const char* const videoUnavailableMessage;

// The user-facing message for one "ERROR:" line of the tool, or "" when the line is none of the
// failures we know (the run's failure text then stays as it was).
std::string mediaFailure(std::string_view line);

}  // namespace marvolin
