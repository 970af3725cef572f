#include "platform/desktop.h"
#include "platform/programs.h"

namespace marvolin {

void openInBrowser(const std::string& url) { (void)startDetached("rundll32.exe", {"url.dll,FileProtocolHandler", url}); }

Result<> openFolder(const std::string& path) {
  // Explorer takes only backslashes: with a forward slash it opens the user's documents instead.
  std::string native = path;
  for (char& c : native)
    if (c == '/') c = '\\';
  return startDetached("explorer.exe", {native});
}

}  // namespace marvolin
