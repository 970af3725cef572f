#include <mutex>

#include "media/fast_video.h"
#include "media/media_probe.h"
#include "media/pacing.h"
#include "media/session_cookies.h"
#include "media/tool_options.h"
#include "media/tools.h"
#include "media/video.h"
#include "media/video_args.h"
#include "media/video_failure.h"
#include "media/video_output.h"
#include "media/video_tool_run.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/path.h"
#include "transfer/client.h"
#include "transfer/finish.h"
#include "transfer/net_errors.h"
#include "transfer/tool_proxy.h"

namespace marvolin {

namespace {

// What a run reads from the job and the settings under the engine lock before it starts.
struct VideoRunStart {
  std::string id, url, quality, cookies, signIn;
  std::int64_t rateLimit = 0, blocked = 0;
  bool boost = false;
};

VideoRunStart beginVideoRun(MediaHost& e, const JobPtr& job) {
  std::lock_guard lk(e.mu);
  job->Phase = "Reading video info";
  job->Protocol = "yt-dlp";
  return {job->ID, job->URL, job->Quality, job->run().cookies, e.state.SignIn, e.state.RateLimit, e.pacing.blocked,
          e.state.Boost};
}

// Site scripts run with Node.js only when Deno is missing and the tool can be told so: an older
// yt-dlp refuses the option, and with it the whole run.
bool useNodeRuntime(const ToolOptions& offered) {
  return !installed("deno") && installed("node") && offered.jsRuntimes;
}

}  // namespace

Result<> video(MediaHost& e, const Context& ctx, const JobPtr& job, int connections) {
  if (!installed("yt-dlp")) return fail(sentence::videoNeedsYtDlp);
  VideoRunStart run = beginVideoRun(e, job);
  if (auto notice = blockedNotice(run.blocked, unixMillis(e.now())))
    return fail(Error(*notice).withKind(ErrorKind::viewerCheck));

  // The tool reaches only what the engine's own client may reach: the link, every address the
  // site's pages lead to, and what ffmpeg fetches for it.
  auto proxy = ToolProxy::open(ctx, e.client->dialPolicy());
  if (!proxy) return fail(proxy.error());
  std::string workDir = e.jobDir(run.id);
  SessionCookies cookies(workDir, run.cookies, run.signIn);
  ToolOptions offered = offeredOptions(ctx);
  std::vector<std::string> args = videoArguments({connections, run.rateLimit, cookies.arguments(),
                                                  useNodeRuntime(offered), run.quality, installed("ffmpeg"),
                                                  offered.noPluginDirs, (*proxy)->url()});
  if (run.boost) {
    FastOutcome fast = fastVideo(e, ctx, job, args, connections);
    if (fast.handled) return fast.result;
    // The lookup went where the engine may not: the tool's own download would only go there again.
    if ((*proxy)->refused()) return fail(sentence::connectionFailed);
    std::lock_guard lk(e.mu);
    job->Phase = "Reading video info";
    job->Protocol = "yt-dlp";
  }

  std::string info = joinPath(workDir, "info.json");
  if (fileExists(info)) {
    args.insert(args.end(), {"--load-info-json", info});
  } else {
    if (auto paced = paceLookup(e, ctx); !paced) return paced;
    args.insert(args.end(), {"--", run.url});
  }
  auto output = runVideoTool(e, ctx, job, workDir, args);
  if (!output)
    return fail(!ctx.stopped() && (*proxy)->refused() ? Error(sentence::connectionFailed) : output.error());
  auto candidate = videoOutput(workDir, *output);
  if (!candidate) return fail(candidate.error());
  if (!holdsMedia(ctx, *candidate)) {
    if (ctx.stopped()) return fail(ctx.reason());
    // Gone, so that a retry downloads it again instead of finding it already there.
    (void)removeFile(*candidate);
    return fail(sentence::videoUnavailable);
  }
  return finish(e, ctx, job, *candidate, baseName(*candidate));
}

}  // namespace marvolin
