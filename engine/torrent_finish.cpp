#include "engine/torrent_finish.h"

#include <mutex>
#include <vector>

#include "engine/placed_tree.h"
#include "model/names.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/tree.h"
#include "transfer/finish.h"
#include "transfer/place.h"

namespace marvolin {

namespace {

const char* const saving = "Saving";
// A download folder that cannot be examined at all would make every name look taken.
constexpr int maxNameTries = 10000;

// aria2c's own files and hidden entries are not results; nor is anything but plain files and
// folders, which aria2c never makes.
bool isResult(const TreeEntry& entry) {
  return entry.kind != EntryKind::other && !isControlFile(entry.relative) &&
         !entry.relative.ends_with(".torrent") && !entry.relative.starts_with(".");
}

// The results in "out". aria2c ends with success, and has written nothing at all, when the
// torrent's metainfo cannot be used (unparsable, incomplete, or naming places outside "out").
Result<std::vector<TreeEntry>> results(const std::string& out) {
  auto listed = listFolder(out);
  if (!listed) return fail(listed.error());
  if (listed->empty()) return fail(sentence::notValid);
  std::vector<TreeEntry> kept;
  for (TreeEntry& entry : *listed)
    if (isResult(entry)) kept.push_back(std::move(entry));
  return kept;
}

// Copies the plain files and folders of `source` into the fresh folder `target`, without control
// files.
Result<> copyTree(const Context& ctx, const std::string& source, const std::string& target) {
  return walkTree(source, [&](const TreeEntry& entry) -> Result<> {
    if (ctx.stopped()) return fail(ctx.reason());
    std::string to = joinPath(target, entry.relative);
    if (entry.kind == EntryKind::folder) return makeFolder(to, 0755);
    if (entry.kind == EntryKind::file && !isControlFile(entry.relative)) return place(ctx, entry.path, to);
    return {};
  });
}

// Moves `source` to the first free name made from `base` in `folder`; the path it now has. When it
// cannot be renamed there (another volume), it is first copied whole into `staged`, in `folder`,
// and that copy is renamed instead, so that the placed name never shows a tree cut short.
Result<std::string> placeTree(const Context& ctx, const std::string& source, const std::string& folder,
                              const std::string& base, const std::string& staged) {
  std::string from = source;
  for (int j = 1; j <= maxNameTries; ++j) {
    std::string target = joinPath(folder, j == 1 ? base : base + " (" + std::to_string(j) + ")");
    auto kind = entryKind(target);
    if (kind || !ofKind(kind.error(), ErrorKind::notFound)) continue;  // taken, or cannot be examined
    auto moved = renameNoReplace(from, target);
    if (moved) return target;
    if (ofKind(moved.error(), ErrorKind::exists)) continue;  // taken since it was looked at
    if (from == staged) break;
    (void)removeAll(staged);  // what an earlier, interrupted attempt staged
    if (auto made = makeFolder(staged, 0755); !made) return fail(sentence::cannotSaveToFolder);
    from = staged;
    if (auto copied = copyTree(ctx, source, staged); !copied) break;
    --j;  // the same name again, now for the copy
  }
  if (from == staged) (void)removeAll(staged);
  if (ctx.stopped()) return fail(ctx.reason());
  return fail(sentence::cannotSaveToFolder);
}

}  // namespace

Result<> finishTorrent(Engine& e, const Context& ctx, const JobPtr& job, const std::string& out) {
  auto found = results(out);
  if (!found) return fail(found.error());
  if (found->empty()) return fail(sentence::noFiles);
  if (found->size() == 1 && found->front().kind == EntryKind::file)
    return finish(e, ctx, job, found->front().path, found->front().relative);

  std::string folder, base, id;
  {
    std::lock_guard lk(e.mu);
    job->Status = status::verifying;
    job->Phase = saving;
    folder = e.saveDir();
    base = clean(job->Name);
    id = job->ID;
  }
  std::string source = out;
  if (found->size() == 1) {  // one folder
    source = found->front().path;
    base = clean(found->front().relative);
  }
  if (!makeDirs(folder, 0755)) return fail(sentence::cannotUseFolder);
  // The placed tree carries the job's mark until its finished record is saved: a start after a
  // crash in between adopts the tree instead of downloading it again (engine/finishing.h).
  if (!isPlainName(id) || !writeFile(placedMarker(source, id), "", 0600))
    return fail(sentence::cannotSaveToFolder);
  auto target = placeTree(ctx, source, folder, base, joinPath(folder, stagedCopyName(id)));
  if (!target) return fail(target.error());
  std::int64_t total = tidyAndMeasure(*target);
  {
    std::lock_guard lk(e.mu);
    job->Name = baseName(*target);
    job->Dir = folder;
    job->Size = total;
    job->Done = total;
  }
  return {};
}

}  // namespace marvolin
