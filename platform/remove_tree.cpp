// Removing a tree on top of listFolder, entryKind and removeEntry, the same on every system. It
// never enters a link: std::filesystem::remove_all of mingw's libstdc++ takes a junction for a
// folder and empties what it points at, which may be any folder of the user's.
#include "platform/file.h"
#include "platform/tree.h"

namespace marvolin {

Result<> removeAll(const std::string& path) {
  auto kind = entryKind(path);
  if (!kind) return ofKind(kind.error(), ErrorKind::notFound) ? Result<>{} : fail(kind.error());
  if (*kind == EntryKind::folder) {
    auto entries = listFolder(path);
    if (!entries) return fail(entries.error());
    for (const TreeEntry& entry : *entries)
      if (auto r = removeAll(entry.path); !r) return r;
  }
  // A folder goes by rmdir at once: remove() would first try unlink, and each try takes the lock of
  // the folder it lies in, the hidden work folder that every job's folder shares.
  auto r = *kind == EntryKind::folder ? removeEmptyFolder(path) : removeEntry(path);
  if (!r && !ofKind(r.error(), ErrorKind::notFound)) return r;
  return {};
}

}  // namespace marvolin
