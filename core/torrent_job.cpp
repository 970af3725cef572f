#include "engine/torrent_job.h"

#include <cerrno>
#include <chrono>
#include <mutex>

#include "base/text.h"
#include "model/names.h"
#include "engine/torrent_args.h"
#include "engine/torrent_finish.h"
#include "engine/torrent_progress.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "platform/tree.h"

namespace marvolin {

namespace {

const char* const aria2 = "aria2c";
const char* const needsAria2 = "Torrent and magnet links need aria2. See Settings → Tools, then retry.";
const char* const noSpace = "Not enough disk space. Free some space and retry.";
const char* const notDownloaded =
    "Torrent could not be downloaded. Check the link and that peers are available.";
const char* const findingPeers = "Finding peers";
const char* const bitTorrent = "BitTorrent";

}  // namespace

Result<> torrent(Engine& e, const Context& ctx, const JobPtr& job) {
  if (findProgram(aria2).empty()) return fail(needsAria2);
  std::string out, url;
  std::int64_t rateLimit;
  {
    std::lock_guard lk(e.mu);
    out = joinPath(e.jobDir(job->ID), "out");
    url = job->URL;
  }
  // The link is aria2c's last argument: only what the add action accepts may go there, never
  // something aria2c would read as an option.
  if (!magnet(url) && !valid(url)) return fail(notDownloaded);
  if (auto made = makeDirs(out, 0700); !made) return made;
  // A link in its place would send aria2c's files, and what is placed from them, elsewhere.
  if (auto kind = entryKind(out); !kind || *kind != EntryKind::folder)
    return fail(systemErrorText("mkdir", out, ENOTDIR));
  {
    std::lock_guard lk(e.mu);
    job->Phase = findingPeers;
    job->Protocol = bitTorrent;
    rateLimit = e.state.RateLimit;
  }

  ProcessLaunch launch;
  launch.program = aria2;
  launch.args = aria2Arguments(out, rateLimit, url);
  launch.workDir = out;
  // aria2c records which pieces it has in its control file when it ends on its own; killed at
  // once, the next run would fetch everything again.
  launch.stopGrace = std::chrono::seconds(3);
  bool diskFull = false;
  auto exited = runProcess(ctx, launch, [&](std::string_view line) {
    if (containsFold(line, "no space left")) diskFull = true;
    auto summary = parseSummary(line);
    if (!summary) return;
    std::lock_guard lk(e.mu);
    applySummary(*job, *summary);
  });
  {
    std::lock_guard lk(e.mu);
    job->Lanes = 0;
  }
  if (ctx.stopped()) return fail(ctx.reason());
  if (!exited) return fail(exited.error());
  if (exited->success()) return finishTorrent(e, ctx, job, out);
  return fail(diskFull ? noSpace : notDownloaded);
}

}  // namespace marvolin
