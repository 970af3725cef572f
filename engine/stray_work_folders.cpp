/*
 * Deletes work folder entries that are named like a job ID but belong to no job, so the queue must
 * be loaded first: with an empty one, every folder named that way goes.
 */
#include "engine/stray_work_folders.h"

#include <string_view>
#include <unordered_set>

#include "platform/file.h"
#include "platform/tree.h"

namespace marvolin {

namespace {

// Exactly 24 lowercase hex digits, which keeps names such as state.json out of the deletion.
bool hasIdShape(std::string_view name) {
  return name.size() == 24 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

void removeStrayWorkFolders(const Engine& e) {
  auto listed = listFolder(e.workDir());
  if (!listed) return;
  std::unordered_set<std::string_view> ids;
  for (const JobPtr& job : e.state.Jobs) ids.insert(job->ID);
  for (const TreeEntry& entry : *listed) {
    if (!hasIdShape(entry.relative) || ids.contains(entry.relative)) continue;
    // Errors are ignored: what stays is tried again at the next start.
    if (entry.kind == EntryKind::folder) (void)removeAll(entry.path);
    if (entry.kind == EntryKind::other) (void)removeFile(entry.path);
  }
}

}  // namespace marvolin
