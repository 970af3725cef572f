// The end of captures that never complete: stopped from the dashboard or at shutdown, grown too
// large, or left without a piece for too long.
#include "base/clock.h"
#include "media/capture_intake.h"
#include "model/sentences.h"
#include "platform/file.h"

namespace marvolin {

namespace {

constexpr std::int64_t silenceMs = 15 * 60 * 1000;

}  // namespace

void endCapture(MediaHost& e, const std::shared_ptr<Capture>& capture) {
  if (auto found = e.captures.find(capture->id); found != e.captures.end() && found->second == capture)
    e.captures.erase(found);
  Job& job = *capture->job;
  if (auto release = std::move(job.mutableRun().cancel)) {
    job.mutableRun().cancel = nullptr;
    release();
  }
  capture->ctx.stop();
  job.Speed = 0;
  job.IdleSeconds = 0;
  job.Lanes = 0;
  job.Target = 0;
  job.Phase.clear();
  job.Ended = unixMillis(e.now());
}

void dropCapture(MediaHost& e, const std::shared_ptr<Capture>& capture, const std::string& message) {
  endCapture(e, capture);
  Job& job = *capture->job;
  job.Status = status::failed;
  job.Error = message;
  (void)removeAll(e.jobDir(job.ID));  // what is left of a dropped capture is of no use to anyone
  e.queue.schedule();
  e.queue.save();
}

void sweepCaptures(MediaHost& e) {
  std::int64_t now = unixMillis(e.now());
  std::vector<std::shared_ptr<Capture>> ended;
  std::vector<std::shared_ptr<Capture>> silent;
  for (const auto& [id, capture] : e.captures) {
    if (capture->busy || capture->done) continue;
    if (capture->ctx.stopped())
      ended.push_back(capture);
    else if (now - capture->last > silenceMs)
      silent.push_back(capture);
  }
  for (const auto& capture : ended) dropCapture(e, capture, sentence::captureStopped);
  for (const auto& capture : silent) dropCapture(e, capture, sentence::chromeStoppedSending);
}

}  // namespace marvolin
