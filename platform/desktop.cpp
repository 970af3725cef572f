#include "platform/desktop.h"

#include "platform/programs.h"
#include "platform/system.h"

namespace marvolin {

namespace {

// Without a display there is nobody to show a window to, and xdg-open would fall back to a
// text-mode browser on the engine's own terminal.
bool haveDesktop() { return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty(); }

void openWithDesktop(const std::string& target) {
  if (haveDesktop()) (void)startDetached("xdg-open", {target});
}

}  // namespace

void openInBrowser(const std::string& url) { openWithDesktop(url); }

void openFolder(const std::string& path) { openWithDesktop(path); }

}  // namespace marvolin
