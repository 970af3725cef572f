#include "engine/runner.h"

#include <exception>
#include <mutex>

#include "engine/finishing.h"
#include "engine/scheduler.h"
#include "engine/store.h"
#include "engine/torrent_job.h"
#include "media/video.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/path.h"
#include "transfer/download.h"
#include "transfer/errors.h"

namespace marvolin {

namespace {

constexpr int maxRetries = 5;  // automatic retries after the first failed check: six attempts in all
constexpr std::int64_t minuteMs = 60'000;
// The runner of the job's mode. Runs without the engine lock and returns when the work has ended.
Result<> runMode(Engine& e, const Context& ctx, const JobPtr& job, const std::string& jobMode,
                 int connections) {
  if (jobMode == mode::video) return video(e, ctx, job, connections);
  if (jobMode == mode::torrent) return torrent(e, ctx, job);
  return download(e, ctx, job, connections);
}

Result<> work(Engine& e, const Context& ctx, const JobPtr& job, int connections) {
  std::string jobMode, jobSource;
  {
    std::lock_guard lk(e.mu);
    jobMode = job->Mode;
    jobSource = job->Source;
  }
  // The identifier comes from the saved queue and names the work folder that a finished run
  // removes: one that is not a plain name ("", "..") could point at the queue's own folder or
  // the downloads, so such a job never runs.
  if (!isPlainName(job->ID)) return fail(sentence::damagedRecord);
  if (auto r = makeDirs(e.jobDir(job->ID), 0700); !r) return r;
  if (jobSource == source::chromeCapture) return fail(sentence::captureAgain);
  try {
    return runMode(e, ctx, job, jobMode, connections);
  } catch (const std::exception& ex) {  // a runner must never take the process down with it
    return fail(ex.what());
  }
}

// The video site asked for proof of a real viewer: queue the job again after a wait, up to six
// attempts in all.
void retryViewerCheck(Engine& e, Job& job, const std::string& text, std::int64_t now) {
  if (job.Retries >= maxRetries) {
    job.Status = status::failed;
    job.Error = text;
    return;
  }
  ++job.Retries;
  std::int64_t wait = e.pacing.blocked - now;
  if (wait < 2 * minuteMs) wait = job.Retries * 5 * minuteMs;
  job.Status = status::queued;
  job.RetryAt = now + wait;
  job.Error = "The video site asked for proof of a real viewer. Marvolin will retry in about " +
              std::to_string(wait / minuteMs + 1) + " minutes (attempt " + std::to_string(job.Retries + 1) +
              " of 6). To skip the wait, use the Marvolin button on the video in Chrome (Save as it plays "
              "works too), or turn on Settings, Tools, Sign in to video sites.";
}

}  // namespace

void settle(Engine& e, const JobPtr& job, const Result<>& outcome, bool stopped) {
  Job& j = *job;
  creditReceived(e.throughput, j);
  j.Speed = 0;
  j.IdleSeconds = 0;
  j.Phase.clear();
  j.Lanes = 0;
  j.Target = 0;
  std::int64_t now = unixMillis(e.now());
  if (outcome) {
    j.Status = status::finished;
    j.RetryAt = 0;
    j.Retries = 0;
  } else if (stopped) {
    // A run that shutdown stopped was not paused by the user, who is told why it waits.
    j.Interrupted = e.closing && j.Status != status::pausing;
    j.Status = j.run().requeue && !e.closing ? status::queued : status::paused;
  } else if (!ofKind(outcome.error(), ErrorKind::viewerCheck)) {
    j.Status = status::failed;
    j.Error = failureText(outcome.error());
  } else {
    retryViewerCheck(e, j, outcome.error().text(), now);
  }
  j.mutableRun().requeue = false;
  j.Ended = now;
  j.Sources = 0;
  j.mutableRun().sources.clear();
  auto release = std::move(j.mutableRun().cancel);
  j.mutableRun().cancel = nullptr;
  if (release) release();
  schedule(e);
  saveChanges(e, {.jobs = {job}});
}

void run(Engine& e, const Context& ctx, const JobPtr& job, int connections) {
  Result<> outcome = work(e, ctx, job, connections);
  bool done;
  {
    std::lock_guard lk(e.mu);
    settle(e, job, outcome, ctx.stopped());
    done = finishedOnDisk(e, *job);
  }
  // The work folder goes only once the finished record is on disk.
  if (awaitSaved(e) && done) removeWorkFolder(e, *job);
  e.wg.done();
}

}  // namespace marvolin
