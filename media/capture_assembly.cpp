/*
 * Ends a capture in two halves that meet in its `done` flag. joinCapture checks the request and
 * sets the flag under the engine lock, then hands the capture to a detached thread. There assemble
 * calls joinTracks, which runs ffmpeg for two tracks or takes a single one as it is, and settles
 * the job under the lock again. The slow work between runs without the lock, relying on `done` to
 * keep new pieces out.
 */
#include "media/capture_assembly.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "base/utf8.h"
#include "media/capture_intake.h"
#include "media/join.h"
#include "media/tools.h"
#include "model/records_json.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "transfer/errors.h"
#include "transfer/finish.h"

namespace marvolin {

namespace {

// Bytes of ffmpeg's output quoted in the job's error, cut back to a whole character.
constexpr std::size_t joinOutputShown = 160;

Result<> joinBoth(MediaHost& e, const std::shared_ptr<Capture>& capture, const CaptureTrack& video,
                  const CaptureTrack& audio, const std::string& workDir) {
  std::string ext = joinedExt(video.Mime, audio.Mime);
  std::string output = workDir + "/joined" + ext;
  JoinOutcome joined = ffmpegJoin(capture->ctx, workDir, video.path, audio.path, output);
  if (!joined.result) {
    // A stop also makes the join fail, so it is asked about first; otherwise the user's own stop
    // would read as a broken capture.
    if (capture->ctx.stopped()) return fail(capture->ctx.reason());
    // Without a word from ffmpeg (it could not even start), why it failed is what there is to say.
    if (trimSpace(joined.output).empty()) joined.output = joined.result.error().text();
    return fail("Could not join the captured video and audio. The capture may be incomplete. " +
                std::string(wholeCharacterPrefix(trimSpace(joined.output), joinOutputShown)));
  }
  (void)removeFile(video.path);  // the joined file holds them now; the work folder goes at the end
  (void)removeFile(audio.path);
  return finish(e, capture->ctx, capture->job, output, capture->name + ext);
}

}  // namespace

CaptureAnswer joinCapture(MediaHost& e, const std::string& id) {
  std::lock_guard lk(e.mu);
  auto found = e.captures.find(id);
  if (found == e.captures.end()) return captureRefusal(410, sentence::captureGone);
  std::shared_ptr<Capture> capture = found->second;
  if (capture->ctx.stopped()) {
    dropCapture(e, capture, sentence::captureStopped);
    return captureRefusal(410, sentence::stoppedAnswer);
  }
  // A piece still being copied would be missing from the joined file, so the end has to wait for
  // it.
  if (capture->busy || capture->done) return captureRefusal(409, sentence::stillWorking);
  if (capture->tracks.empty()) return captureRefusal(400, sentence::nothingReceived);
  // A track is entered before its first bytes arrive, so an interrupted first piece can leave one
  // of size 0.
  for (const auto& [name, track] : capture->tracks)
    if (track.size == 0) return captureRefusal(400, sentence::emptyTrack);
  if (capture->tracks.size() == 2 && !installed("ffmpeg")) {
    dropCapture(e, capture, sentence::joiningNeedsFfmpeg);
    return captureRefusal(409, sentence::joiningNeedsFfmpegAnswer);
  }
  // Set under the same lock as the checks, so a second end request or a late piece gets 409.
  capture->done = true;
  capture->job->Phase = "Joining tracks";
  // Counted before the thread exists, so a wait on the group cannot miss it; the catch below takes
  // the count back.
  e.wg.add();
  try {
    std::thread([&e, capture] { assemble(e, capture); }).detach();
  } catch (const std::system_error&) {  // no thread to be had: the capture cannot end well
    e.wg.done();
    dropCapture(e, capture, sentence::cannotStartJoining);
    return captureRefusal(503, sentence::cannotStartJoiningAnswer);
  }
  return captureValue(idAnswer(*capture->job), 202);
}

Result<> joinTracks(MediaHost& e, const std::shared_ptr<Capture>& capture) {
  const CaptureTrack* video = nullptr;
  const CaptureTrack* audio = nullptr;
  std::string workDir;
  {
    std::lock_guard lk(e.mu);
    if (auto v = capture->tracks.find("video"); v != capture->tracks.end()) video = &v->second;
    if (auto a = capture->tracks.find("audio"); a != capture->tracks.end()) audio = &a->second;
    workDir = e.jobDir(capture->job->ID);
  }
  if (video && audio) return joinBoth(e, capture, *video, *audio, workDir);
  // One of the two is set: joinCapture refuses a capture without tracks, and receive admits no
  // other names.
  const CaptureTrack& only = video ? *video : *audio;
  return finish(e, capture->ctx, capture->job, only.path, capture->name + mimeExt(mimeBase(only.Mime)));
}

void assemble(MediaHost& e, const std::shared_ptr<Capture>& capture) {
  Result<> outcome;
  try {
    outcome = joinTracks(e, capture);
  } catch (const std::exception& ex) {  // an assembly must never take the process down with it
    outcome = fail(ex.what());
  }
  bool done;
  {
    std::lock_guard lk(e.mu);
    bool stopped = capture->ctx.stopped();
    endCapture(e, capture);
    Job& job = *capture->job;
    if (!outcome) {
      job.Status = status::failed;
      job.Error = stopped ? sentence::captureStopped : failureText(outcome.error());
      (void)removeAll(e.jobDir(job.ID));
    } else {
      creditReceived(e.throughput, job);
      job.Status = status::finished;
      job.Error.clear();
    }
    e.queue.schedule();
    e.queue.save();
    // Asked after the save, as the work folder may go only once the finished record is on disk.
    done = e.queue.finishedOnDisk(job);
  }
  if (done) e.queue.removeWorkFolder(*capture->job);
  // Comes last, since the thread uses `e` by reference and the group is what tells that it still
  // does.
  e.wg.done();
}

}  // namespace marvolin
