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
  if (auto r = removeEntry(path); !r && !ofKind(r.error(), ErrorKind::notFound)) return r;
  return {};
}

}  // namespace marvolin
