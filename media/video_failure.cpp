#include "media/video_failure.h"

#include "base/text.h"
#include "model/sentences.h"

namespace marvolin {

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

Error mediaFailure(std::string_view line) {
  std::string l = toLower(line);
  auto has = [&](std::string_view part) { return l.find(part) != std::string::npos; };
  if (hasStatus(l, "429")) return Error(sentence::siteLimiting);
  if (hasStatus(l, "403")) return Error(sentence::videoAccessDenied);
  if (has("not a bot")) return Error(sentence::viewerProof).withKind(ErrorKind::viewerCheck);
  if ((has("could not find") && has("cookies")) || (has("failed to decrypt") && has("cookie")) ||
      (has("operation not permitted") && has("cookies")))
    return Error(sentence::signInUnreadable);
  if (has("sign in") || has("login required")) return Error(sentence::needsSignIn);
  if (has("requested format")) return Error(sentence::noMatchingFormat);
  if (has("fragment") && has("not found")) return Error(sentence::videoPartMissing);
  if (has("no space left")) return Error(sentence::diskFull);
  if (has("timed out")) return Error(sentence::videoSourceTimedOut);
  if (has("ffmpeg")) return Error(sentence::mediaProcessingFailed);
  return {};
}

}  // namespace marvolin
