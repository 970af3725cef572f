#include "platform/placed_mode.h"

namespace marvolin {

// Windows has no permission bits: a file inherits the access rules of the folder it is created
// in, and a placed file in the download folder is the user's like any other there.
unsigned placedMode() { return 0666; }

Result<> givePlacedMode(const std::string&) { return {}; }

}  // namespace marvolin
