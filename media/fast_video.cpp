#include "media/fast_video.h"

#include <mutex>
#include <optional>
#include <set>

#include "media/fast_tracks.h"
#include "media/join.h"
#include "media/media_probe.h"
#include "media/pacing.h"
#include "media/tools.h"
#include "media/video_description.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/path.h"
#include "transfer/download.h"
#include "transfer/errors.h"
#include "transfer/finish.h"

namespace marvolin {

namespace {

constexpr int maxTrackAttempts = 4;
constexpr std::int64_t trackRetryWaitMs = 5'000;

FastOutcome handled(Result<> result) { return {true, std::move(result)}; }
FastOutcome notHandled() { return {}; }

// The direct link of the track being fetched lives in the job only while the path runs.
class TrackSourceGuard {
 public:
  TrackSourceGuard(MediaHost& e, const JobPtr& job) : e_(e), job_(job) {}
  ~TrackSourceGuard() {
    std::lock_guard lk(e_.mu);
    job_->mutableRun().source.clear();
    job_->mutableRun().headers.clear();
  }
  TrackSourceGuard(const TrackSourceGuard&) = delete;
  TrackSourceGuard& operator=(const TrackSourceGuard&) = delete;

 private:
  MediaHost& e_;
  const JobPtr& job_;
};

// A refusal of the direct link, which a fresh lookup may cure, as opposed to a failure of ours.
bool refusedLink(const Error& err) { return ofKind(err, ErrorKind::refused); }

// Fetches one track into "`path`.part" with parallel ranges, trying again after a refusal.
Result<> fetchTrack(MediaHost& e, const Context& ctx, const JobPtr& job, const std::string& path,
                    std::size_t k, int connections) {
  Result<> fetched;
  for (int attempt = 0; attempt < maxTrackAttempts; ++attempt) {
    // The first track follows the description request, so it waits like every retry does.
    if (attempt > 0 || k == 0) {
      if (auto waited = waitUntil(e, ctx, unixMillis(e.now()) + trackRetryWaitMs); !waited) return waited;
    }
    fetched = downloadAttempt(e, ctx, job, connections, true, path + ".part", false);
    if (fetched || !refusedLink(fetched.error())) return fetched;
  }
  return fetched;
}

// Counts the finished track's bytes as received and clears the job's progress for the next one.
void closeTrack(MediaHost& e, const JobPtr& job) {
  std::lock_guard lk(e.mu);
  creditReceived(e.throughput, *job);
  job->Parts.clear();
  job->Done = job->mutableRun().prev = job->Size = 0;
  job->Validator.clear();
}

// Fetches track `k` into `path` unless a complete one is there, and makes sure it is media.
// Nothing when the track is ready; else how the path ends.
std::optional<FastOutcome> obtainTrack(MediaHost& e, const Context& ctx, const JobPtr& job,
                                       const MediaTrack& track, const std::string& path, std::size_t k,
                                       int connections) {
  if (!fileExists(path)) {
    {
      std::lock_guard lk(e.mu);
      job->mutableRun().source = track.URL;
      job->mutableRun().headers = track.Headers;
      job->Phase = track.audioOnly() ? "Downloading audio" : "Downloading video";
    }
    if (auto fetched = fetchTrack(e, ctx, job, path, k, connections); !fetched) {
      const Error& err = fetched.error();
      if (ctx.stopped()) return handled(fail(ctx.reason()));
      if (!ofKind(err, ErrorKind::noRanges) && !ofKind(err, ErrorKind::changed) && !refusedLink(err))
        return handled(fetched);
      // The direct links may have expired: the media tool looks the video up afresh.
      (void)removeFile(path + ".part");
      (void)removeFile(joinPath(dirName(path), "info.json"));  // the track lies in the work folder
      std::lock_guard lk(e.mu);
      job->Parts.clear();
      job->Size = job->Done = 0;
      job->Validator.clear();
      return notHandled();
    }
    if (auto renamed = renameReplace(path + ".part", path); !renamed) return handled(renamed);
    closeTrack(e, job);
  }
  if (holdsMedia(ctx, path)) return std::nullopt;
  if (ctx.stopped()) return handled(fail(ctx.reason()));
  // Nothing, or a web page, came from the link: the media tool's own download has the last word.
  (void)removeFile(path);
  return notHandled();
}

// The bytes of the complete track files.
std::int64_t totalSize(const std::vector<std::string>& files) {
  std::int64_t total = 0;
  for (const auto& f : files) total += plainFileSize(f).value_or(0);
  return total;
}

// Whether the disk lacks room for the joined file `result`, about as large as its tracks. ffmpeg
// tells of a full disk only in its own words, so the file system is asked itself.
bool noRoomFor(const std::string& result, std::int64_t size) {
  auto file = OutputFile::open(result);
  if (!file) return ofKind(file.error(), ErrorKind::diskFull);
  auto grown = (*file)->allocate(size);
  return !grown && ofKind(grown.error(), ErrorKind::diskFull);
}

// Puts the complete tracks together as `result`: the one track renamed, or video and audio joined.
Result<> assemble(MediaHost& e, const Context& ctx, const JobPtr& job, const std::string& workDir,
                  const std::vector<std::string>& files, const std::string& result) {
  if (files.size() == 1) return renameReplace(files[0], result);
  std::int64_t tracks = totalSize(files);
  {
    std::lock_guard lk(e.mu);
    job->Phase = "Merging tracks";
    job->Lanes = 0;
    // Both tracks are here, whatever the join makes of them; their bytes were counted as received
    // when each was complete.
    job->Size = job->Done = job->mutableRun().prev = tracks;
  }
  JoinOutcome joined = ffmpegJoin(ctx, workDir, files[1], files[0], result);
  if (!joined.result) {
    bool full = !ctx.stopped() && noRoomFor(result, tracks);
    (void)removeFile(result);
    if (ctx.stopped()) return fail(ctx.reason());
    if (full) return fail(diskFullError());
    return fail(sentence::mediaProcessingFailed);
  }
  for (const auto& f : files) (void)removeFile(f);
  return {};
}

}  // namespace

std::vector<std::string> descriptionArguments(const std::vector<std::string>& args, const std::string& url) {
  static const std::set<std::string> withValue = {"-N", "--print", "--limit-rate", "--progress-template"};
  static const std::set<std::string> flags = {"--newline", "--continue", "--progress", "--no-simulate",
                                              "--no-overwrites"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (withValue.count(args[i])) {
      ++i;
      continue;
    }
    if (!flags.count(args[i])) out.push_back(args[i]);
  }
  out.insert(out.end(), {"--dump-single-json", "--", url});
  return out;
}

FastOutcome fastVideo(MediaHost& e, const Context& ctx, const JobPtr& job,
                      const std::vector<std::string>& args, int connections) {
  std::string workDir, url;
  bool audioWanted = false;
  {
    std::lock_guard lk(e.mu);
    workDir = e.jobDir(job->ID);
    url = job->URL;
    audioWanted = job->Quality == "audio";
  }
  VideoDescription described = describeVideo(e, ctx, descriptionArguments(args, url), workDir);
  if (described.handled) return handled(described.result);
  if (!described.usable) return notHandled();
  std::string info = joinPath(workDir, "info.json");
  (void)removeFile(info);  // written afresh, never through a file left with another mode
  (void)writeFile(info, described.json, 0600);

  auto plan = planTracks(described.info, installed("ffmpeg"), audioWanted);
  if (!plan) return notHandled();
  TrackSourceGuard guard(e, job);
  {
    std::lock_guard lk(e.mu);
    job->Name = plan->name;
    job->Protocol = "HTTP/1.1";
  }
  std::vector<std::string> files;
  for (std::size_t k = 0; k < plan->tracks.size(); ++k) {
    std::string path = joinPath(workDir, trackFileName(k, plan->tracks[k]));
    files.push_back(path);
    if (auto ended = obtainTrack(e, ctx, job, plan->tracks[k], path, k, connections)) return *ended;
  }
  std::string result = joinPath(workDir, plan->name);
  if (auto assembled = assemble(e, ctx, job, workDir, files, result); !assembled) return handled(assembled);
  return handled(finish(e, ctx, job, result, plan->name));
}

}  // namespace marvolin
