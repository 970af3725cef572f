#include "platform/desktop.h"

#include "platform/programs.h"
#include "platform/system.h"

namespace marvolin {

namespace {

// Without a display there is nobody to show a window to, and xdg-open would fall back to a
// text-mode browser on the engine's own terminal.
bool haveDesktop() { return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty(); }

}  // namespace

void openInBrowser(const std::string& url) {
  if (haveDesktop()) (void)startDetached("xdg-open", {url});
}

Result<> openFolder(const std::string& path) {
  if (!haveDesktop()) return fail("Marvolin can't open folders here: this computer shows no desktop.");
  return startDetached("xdg-open", {path});
}

}  // namespace marvolin
