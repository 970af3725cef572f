/*
 * Walks placed folders to clean and measure them, and recognises a job's own folder by the marker
 * file inside it.
 */
#include "engine/placed_tree.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/tree.h"
#include "transfer/finish.h"

namespace marvolin {

bool isControlFile(const std::string& name) { return name.ends_with(".aria2"); }

std::int64_t tidyAndMeasure(const std::string& target) {
  std::int64_t total = 0;
  walkTree(target, [&](const TreeEntry& entry) -> Result<> {
    // Only what stays is counted: files of 100 and 20 bytes beside a 5-byte "x.aria2" give 120.
    if (entry.kind == EntryKind::other || (entry.kind == EntryKind::file && isControlFile(entry.relative)))
      removeEntry(entry.path);  // a link goes itself, whatever it points at
    else if (entry.kind == EntryKind::file)
      total += entry.size;
    return {};
  });
  return total;
}

std::optional<std::int64_t> plainTreeSize(const std::string& placed) {
  std::int64_t total = 0;
  auto walked = walkTree(placed, [&](const TreeEntry& entry) -> Result<> {
    if (entry.kind == EntryKind::other) return fail("not a plain file or folder");
    if (entry.kind == EntryKind::file) total += entry.size;
    return {};
  });
  // A partial total is dropped, so that it cannot pass for the folder's size.
  if (!walked) return std::nullopt;
  return total;
}

std::string placedMarker(const std::string& placed, const std::string& id) {
  return joinPath(placed, stagedCopyName(id));
}

std::optional<std::string> placedFolderOf(const std::string& folder, const std::string& id) {
  auto listed = listFolder(folder);
  // A folder that cannot be listed gives the same answer as one without a mark.
  if (!listed) return std::nullopt;
  // The first match in listing order wins; a folder whose name starts with a dot is passed over
  // even if it holds the mark.
  for (const TreeEntry& entry : *listed)
    if (entry.kind == EntryKind::folder && !entry.relative.starts_with(".") &&
        isRegularFile(placedMarker(entry.path, id)))
      return entry.relative;
  return std::nullopt;
}

}  // namespace marvolin
