#include "media/video_failure.h"

#include "base/text.h"

namespace marvolin {

const char* const blockedMessage =
    "The video site wants proof you are a real viewer. Marvolin retries by itself. To skip the wait, click "
    "the Marvolin button on the video in Chrome with Use this browser for YouTube turned on, or use Save as "
    "it plays from the Marvolin button on the video in Chrome, or turn on Settings, Tools, Sign in to video "
    "sites.";

const char* const videoUnavailableMessage =
    "Video unavailable. Check the link, quality and installed tools. Private, protected or expired media may "
    "be inaccessible.";

namespace {

bool alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// An HTTP status in a lowered line, as a number of its own: the same digits inside a port, a
// size or a video's identifier ("127.0.0.1:34295") are no answer of the site.
bool hasStatus(const std::string& l, std::string_view code) {
  for (auto at = l.find(code); at != std::string::npos; at = l.find(code, at + 1)) {
    std::size_t end = at + code.size();
    if ((at == 0 || !alphanumeric(l[at - 1])) && (end == l.size() || !alphanumeric(l[end]))) return true;
  }
  return false;
}

}  // namespace

std::string mediaFailure(std::string_view line) {
  std::string l = toLower(line);
  auto has = [&](std::string_view part) { return l.find(part) != std::string::npos; };
  if (hasStatus(l, "429")) return "The video site is limiting requests (HTTP 429). Wait before retrying.";
  if (hasStatus(l, "403")) return "Video access was denied (HTTP 403). Check the link and update yt-dlp.";
  if (has("not a bot")) return blockedMessage;
  if ((has("could not find") && has("cookies")) || (has("failed to decrypt") && has("cookie")) ||
      (has("operation not permitted") && has("cookies")))
    return "Marvolin could not read that browser's sign-in. Check the browser in Settings, Tools, allow the "
           "Keychain prompt on Mac, or try Firefox.";
  if (has("sign in") || has("login required"))
    return "This video needs a signed-in viewer. Turn on Settings, Tools, Sign in to video sites with your "
           "browser, then retry.";
  if (has("requested format")) return "This video has no matching format. Try Best available.";
  if (has("fragment") && has("not found"))
    return "Part of this video could not be downloaded from the site. Retry later, or try another quality.";
  if (has("no space left")) return "Not enough disk space. Free some space and retry.";
  if (has("timed out")) return "The video source timed out. Check your connection and retry.";
  if (has("ffmpeg")) return "Media processing failed. Check FFmpeg and FFprobe in Settings.";
  return "";
}

}  // namespace marvolin
