#include "platform/desktop.h"

#include "platform/programs.h"
#include "platform/system.h"

namespace marvolin {

namespace {

// Without a display there is nobody to show a window to, and xdg-open would fall back to a
// text-mode browser on the engine's own terminal.
bool haveDesktop() { return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty(); }

// xdg-open shows a folder in the file manager and opens a file with its default program alike.
Result<> openOnDesktop(const std::string& path, const std::string& things) {
  if (!haveDesktop()) return fail("Marvolin can't open " + things + " here: this computer shows no desktop.");
  return startDetached("xdg-open", {path});
}

}  // namespace

void openInBrowser(const std::string& url) {
  if (haveDesktop()) (void)startDetached("xdg-open", {url});
}

Result<> openFolder(const std::string& path) { return openOnDesktop(path, "folders"); }

Result<> openFile(const std::string& path) { return openOnDesktop(path, "files"); }

}  // namespace marvolin
