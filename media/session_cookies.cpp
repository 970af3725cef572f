#include "media/session_cookies.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace marvolin {

SessionCookies::SessionCookies(const std::string& workDir, const std::string& jobCookies,
                               const std::string& signIn) {
  if (std::string browser = getEnv("MARVOLIN_COOKIES_FROM_BROWSER"); !browser.empty()) {
    args_ = {"--cookies-from-browser", browser};
  } else if (std::string file = getEnv("MARVOLIN_COOKIES_FILE"); !file.empty()) {
    args_ = {"--cookies", file};
  } else if (!jobCookies.empty()) {
    std::string path = joinPath(workDir, "session-cookies.txt");
    // A file left by a run that died is replaced, never reused with whatever mode it had.
    (void)removeFile(path);
    if (writeFile(path, jobCookies, 0600)) {
      written_ = path;
      args_ = {"--cookies", path};
    } else {
      (void)removeFile(path);
    }
  } else if (!signIn.empty()) {
    args_ = {"--cookies-from-browser", signIn};
  }
}

SessionCookies::~SessionCookies() {
  if (!written_.empty()) (void)removeFile(written_);
}

}  // namespace marvolin
