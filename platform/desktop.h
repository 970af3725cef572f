// The desktop's own programs: the default browser and the file manager.
#pragma once

#include <string>

namespace marvolin {

// Opens `url` in the default browser without waiting; failures are ignored, and nothing happens
// when there is no desktop session.
void openInBrowser(const std::string& url);
// Shows `path` in the file manager, on the same terms.
void openFolder(const std::string& path);

}  // namespace marvolin
