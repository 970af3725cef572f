#include "engine/torrent_job.h"

#include <cerrno>
#include <chrono>
#include <mutex>

#include "base/text.h"
#include "engine/torrent_args.h"
#include "engine/torrent_file.h"
#include "engine/torrent_finish.h"
#include "engine/torrent_progress.h"
#include "engine/torrent_resume.h"
#include "model/names.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "platform/tree.h"
#include "transfer/client.h"
#include "transfer/errors.h"
#include "transfer/net_errors.h"
#include "transfer/tool_proxy.h"

namespace marvolin {

namespace {

const char* const aria2 = "aria2c";
const char* const findingPeers = "Finding peers";
const char* const bitTorrent = "BitTorrent";
// aria2c's own exit status for a download that found no room on the disk.
constexpr int aria2NoRoom = 9;

// aria2c's error codes for metainfo it cannot decode (25) or use (26: pieces missing, names that
// climb out of its folder). For a torrent it fetched it says so only in a line and still ends
// with success, as the fetch itself succeeded.
bool unusableMetainfo(std::string_view line) {
  return line.find("errorCode=25 ") != std::string_view::npos || line.find("errorCode=26 ") != std::string_view::npos;
}

}  // namespace

Result<> torrent(Engine& e, const Context& ctx, const JobPtr& job) {
  if (findProgram(aria2).empty()) return fail(sentence::needsAria2);
  std::string out, url;
  bool fromFile;
  std::int64_t rateLimit;
  {
    std::lock_guard lk(e.mu);
    out = joinPath(e.jobDir(job->ID), "out");
    // A job without a link was added from a torrent file, which its work folder holds.
    fromFile = job->URL.empty();
    url = fromFile ? torrentFilePath(e, job->ID) : job->URL;
  }
  // The link is aria2c's last argument: only what the add action accepts may go there, never
  // something aria2c would read as an option. The work folder's torrent file is a full path.
  if (fromFile ? !plainFileSize(url) : !magnet(url) && !valid(url))
    return fail(sentence::torrentNotDownloaded);
  if (auto made = makeDirs(out, 0700); !made) return made;
  // A link in its place would send aria2c's files, and what is placed from them, elsewhere.
  if (auto kind = entryKind(out); !kind || *kind != EntryKind::folder)
    return fail(systemErrorText("mkdir", out, ENOTDIR));
  auto checkPieces = prepareResume(out);
  if (!checkPieces) return fail(checkPieces.error());
  {
    std::lock_guard lk(e.mu);
    job->Phase = findingPeers;
    job->Protocol = bitTorrent;
    rateLimit = e.state.RateLimit;
  }

  auto proxy = ToolProxy::open(ctx, e.client->dialPolicy());
  if (!proxy) return fail(proxy.error());
  ProcessLaunch launch;
  launch.program = aria2;
  launch.args = aria2Arguments(out, rateLimit, aria2NetworkArguments((*proxy)->url()), aria2Link(url));
  if (*checkPieces) launch.args = withPieceCheck(std::move(launch.args));
  launch.workDir = out;
  // aria2c records which pieces it has in its control file when it ends on its own; killed at
  // once, the next run would fetch everything again.
  launch.stopGrace = std::chrono::seconds(3);
  bool diskFull = false, unusable = false;
  auto exited = runProcess(ctx, launch, [&](std::string_view line) {
    if (containsFold(line, "no space left")) diskFull = true;
    if (unusableMetainfo(line)) unusable = true;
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
  // What a resumed job's folder holds then is the part an earlier run fetched, never a result.
  if (unusable) return fail(sentence::notValid);
  if (exited->success()) return finishTorrent(e, ctx, job, out);
  if (diskFull || exited->status == aria2NoRoom) return fail(diskFullError());
  return fail((*proxy)->refused() ? sentence::connectionFailed : sentence::torrentNotDownloaded);
}

}  // namespace marvolin
