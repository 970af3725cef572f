#include "media/join.h"

#include "platform/path.h"
#include "platform/process.h"

namespace marvolin {

namespace {

// ffmpeg at "-loglevel error" says little; a flood of output is cut here rather than held whole.
constexpr std::size_t maxOutput = 64 * 1024;

std::string inside(const std::string& workDir, const std::string& path) {
  return isAbsolutePath(path) ? path : joinPath(workDir, path);
}

}  // namespace

JoinOutcome ffmpegJoin(const Context& ctx, const std::string& workDir, const std::string& video,
                       const std::string& audio, const std::string& output) {
  ProcessLaunch launch{"ffmpeg",
                   {"-nostdin", "-y", "-loglevel", "error", "-i", inside(workDir, video), "-i",
                    inside(workDir, audio), "-map", "0:v:0", "-map", "1:a:0", "-c", "copy",
                    inside(workDir, output)},
                   workDir};
  JoinOutcome outcome;
  auto ran = runProcess(ctx, launch, [&](std::string_view line) {
    if (outcome.output.size() >= maxOutput) return;
    if (!outcome.output.empty()) outcome.output += '\n';
    outcome.output.append(line.substr(0, maxOutput - outcome.output.size()));
  });
  if (!ran)
    outcome.result = fail(ran.error());
  else if (ctx.stopped())
    outcome.result = fail(ctx.reason());
  else if (!ran->success())
    outcome.result = fail("FFmpeg could not join the tracks (exit status " + std::to_string(ran->status) + ").");
  return outcome;
}

}  // namespace marvolin
