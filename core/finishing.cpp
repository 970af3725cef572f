#include "engine/finishing.h"

#include <string>
#include <vector>

#include "base/clock.h"
#include "engine/placed_tree.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/tree.h"
#include "transfer/finish.h"

namespace marvolin {

namespace {

// The files of the work folder that also have a name elsewhere: only placing makes such links.
std::vector<std::string> linkedWorkFiles(const std::string& workDir) {
  std::vector<std::string> linked;
  (void)walkTree(workDir, [&](const TreeEntry& entry) -> Result<> {
    if (entry.kind == EntryKind::file && linkCount(entry.path) > 1) linked.push_back(entry.path);
    return {};
  });
  return linked;
}

// What the run that placed `name` (of `size` bytes) in the download folder would have recorded.
void adopt(const Engine& e, Job& job, const std::string& name, std::int64_t size) {
  job.Status = status::finished;
  job.Error.clear();
  job.Name = name;
  job.Dir = e.saveDir();
  job.Size = job.Done = size;
  // The file was placed only after it matched the expected digest; any other digest was lost.
  job.SHA256 = job.Expect;
  job.RetryAt = 0;
  job.Retries = 0;
  job.Ended = unixMillis(e.now());
  removeWorkFolder(e, job);
}

// A torrent placed as a folder: the folder of the download folder with the job's mark.
bool adoptPlacedFolder(const Engine& e, Job& job) {
  auto name = placedFolderOf(e.saveDir(), job.ID);
  if (!name) return false;
  adopt(e, job, *name, tidyAndMeasure(joinPath(e.saveDir(), *name)));
  return true;
}

}  // namespace

bool finishedOnDisk(const Engine& e, const Job& job) {
  return job.Status == status::finished && e.storageError.empty();
}

void removeWorkFolder(const Engine& e, const Job& job) {
  // The identifier may come from the file: only a plain name may lead to a folder we delete.
  if (!isPlainName(job.ID)) return;
  (void)removeAll(e.jobDir(job.ID));
  const std::string dir = job.Dir.empty() ? e.saveDir() : job.Dir.str();
  (void)removeAll(joinPath(dir, stagedCopyName(job.ID)));  // a file, or a torrent's folder
  if (job.Mode == mode::torrent && isPlainName(job.Name))
    (void)removeFile(placedMarker(joinPath(dir, job.Name), job.ID));
}

void repairFinishing(const Engine& e, Job& job, bool workFolder, bool staged) {
  if (!isPlainName(job.ID)) return;
  if (job.Status == status::finished) return removeWorkFolder(e, job);
  std::vector<std::string> linked;
  if (workFolder) linked = linkedWorkFiles(e.jobDir(job.ID));
  const std::string stagedPath = joinPath(e.saveDir(), stagedCopyName(job.ID));
  if (staged && linkCount(stagedPath) > 1)
    linked.push_back(stagedPath);
  else if (staged)
    (void)removeAll(stagedPath);  // a copy cut short, of a file or of a torrent's folder
  if (job.Mode == mode::torrent && workFolder && adoptPlacedFolder(e, job)) return;
  if (linked.empty()) return;
  auto folder = listFolder(e.saveDir());
  if (!folder) return;
  for (const TreeEntry& entry : *folder) {
    if (entry.kind != EntryKind::file || entry.path == stagedPath) continue;
    for (const std::string& work : linked)
      if (sameFile(entry.path, work)) return adopt(e, job, entry.relative, entry.size);
  }
}

}  // namespace marvolin
