/*
 * Turns an uploaded torrent file into a queued job: size and name are checked first, the file is
 * written to disk, and then the job is added, scheduled and saved under the engine lock. A failure
 * before the lock answers at once and leaves the queue untouched.
 */
#include <mutex>

#include "api/routes.h"
#include "platform/random.h"
#include "engine/command_actions.h"
#include "model/records_json.h"
#include "engine/scheduler.h"
#include "engine/store.h"
#include "engine/torrent_file.h"
#include "platform/file.h"
#include "platform/tree.h"

namespace marvolin {

void torrentRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks) {
  if (req.bodyTooLarge) return res.text(400, "That torrent file is larger than " +
                                                 std::to_string(torrentBodyLimit >> 20) + " MiB.");
  auto name = torrentName(req.body);
  if (!name) return res.text(400, name.error().text());
  // The file goes into the new job's work folder before the job exists, without the engine lock.
  std::string id = random(12);
  const std::string path = torrentFilePath(e, id);
  auto written = makeDirs(e.jobDir(id), 0700);
  if (written) written = writeFile(path, req.body, 0600);
  if (!written) {
    (void)removeAll(e.jobDir(id));
    return res.text(500, written.error().text());
  }
  // Taken after the disk writes so that they don't hold up other users of the engine, and kept to
  // the end because the answer still reads `*job`.
  std::lock_guard lk(e.mu);
  JobPtr job = addTorrentFileJob(e, marks.extension ? source::chrome : source::dashboard, id, *name);
  schedule(e);
  save(e);
  res.json(idAnswer(*job));
}

}  // namespace marvolin
