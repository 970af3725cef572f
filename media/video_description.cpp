#include "media/video_description.h"

#include <chrono>

#include "base/text.h"
#include "media/pacing.h"
#include "media/video_failure.h"
#include "model/sentences.h"
#include "platform/process.h"

namespace marvolin {

namespace {

constexpr auto describeLimit = std::chrono::seconds(120);
// The description of a site with many formats is one line of several megabytes.
constexpr std::size_t maxDescription = 64u << 20;

}  // namespace

VideoDescription describeVideo(MediaHost& e, const Context& ctx, const std::vector<std::string>& args,
                               const std::string& workDir) {
  VideoDescription d;
  if (auto paced = paceLookup(e, ctx); !paced) {
    d.handled = true;
    d.result = paced;
    return d;
  }
  ProcessLaunch launch{"yt-dlp", args, workDir, ProcessStreams::apart};
  launch.maxLine = maxDescription;
  std::string errors;
  auto ran = runProcess(
      ctx.childWithTimeout(describeLimit), launch,
      [&](std::string_view line) { d.json.append(line).append("\n"); },
      [&](std::string_view line) {
        if (errors.size() < maxDescription) errors.append(toLower(line)).append("\n");
      });
  if (ctx.stopped()) {
    d.handled = true;
    d.result = fail(ctx.reason());
    return d;
  }
  if (errors.find("not a bot") != std::string::npos) {
    noteBlocked(e);
    d.handled = true;
    d.result = fail(Error(sentence::viewerProof).withKind(ErrorKind::viewerCheck));
    return d;
  }
  if (!ran || !ran->success() || ran->lineTooLong) return d;
  auto info = parseMediaInfo(d.json);
  if (!info || info->Downloads.size() != 1) return d;
  d.info = std::move(*info);
  d.usable = true;
  return d;
}

}  // namespace marvolin
