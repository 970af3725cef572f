#include "platform/desktop.h"
#include "platform/programs.h"

namespace marvolin {

void openInBrowser(const std::string& url) { (void)startDetached("rundll32.exe", {"url.dll,FileProtocolHandler", url}); }

namespace {

// Explorer takes only backslashes: with a forward slash it opens the user's documents instead.
std::string nativePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

Result<> openFolder(const std::string& path) { return startDetached("explorer.exe", {nativePath(path)}); }

// Explorer given a file opens it with the program the shell associates with its type.
Result<> openFile(const std::string& path) { return startDetached("explorer.exe", {nativePath(path)}); }

}  // namespace marvolin
