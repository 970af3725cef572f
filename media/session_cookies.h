// The cookies a video run hands to the media tool, and the job's own cookie file
// "session-cookies.txt", which exists only while the run that wrote it lasts.
#pragma once

#include <string>
#include <vector>

namespace marvolin {

class SessionCookies {
 public:
  // Chooses, first that applies: the browser named by MARVOLIN_COOKIES_FROM_BROWSER, the file named
  // by MARVOLIN_COOKIES_FILE, the job's cookie text written to "session-cookies.txt" (0600) in
  // `workDir` (nothing when that write fails), the browser of the "SignIn" setting, or nothing.
  SessionCookies(const std::string& workDir, const std::string& jobCookies, const std::string& signIn);
  // Removes the job's cookie file, so that no way out of a run leaves it behind.
  ~SessionCookies();
  SessionCookies(const SessionCookies&) = delete;
  SessionCookies& operator=(const SessionCookies&) = delete;

  const std::vector<std::string>& arguments() const { return args_; }

 private:
  std::vector<std::string> args_;
  std::string written_;  // path of the cookie file this run wrote, or ""
};

}  // namespace marvolin
