#include "media/media_probe.h"

#include "media/tools.h"
#include "platform/file.h"
#include "platform/process.h"

namespace marvolin {

bool holdsMedia(const Context& ctx, const std::string& path) {
  auto size = plainFileSize(path);
  if (!size || *size == 0) return false;
  if (!installed("ffprobe")) return true;
  // Local files only: a playlist in the file must not send ffprobe onto the network.
  ProcessLaunch probe{
      "ffprobe",
      {"-v", "error", "-protocol_whitelist", "file", "-show_entries", "stream=index", "-of", "csv=p=0", path},
      "",
      ProcessStreams::apart};
  int streams = 0;  // one output line per stream; the error lines go apart
  auto ran = runProcess(
      ctx, probe, [&](std::string_view) { ++streams; }, [](std::string_view) {});
  return ran && ran->success() && streams > 0;
}

}  // namespace marvolin
