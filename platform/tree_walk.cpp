// Walking a folder tree on top of listFolder and entryKind, the same on every system.
#include "platform/path.h"
#include "platform/tree.h"

namespace marvolin {

namespace {

Result<> walkBelow(const std::string& root, const std::string& prefix,
                   const std::function<Result<>(const TreeEntry&)>& visit) {
  auto entries = listFolder(prefix.empty() ? root : joinPath(root, prefix));
  if (!entries) return fail(entries.error());
  for (TreeEntry& entry : *entries) {
    if (!prefix.empty()) entry.relative = prefix + "/" + entry.relative;
    if (auto r = visit(entry); !r) return r;
    if (entry.kind != EntryKind::folder) continue;
    // The visitor may have removed or replaced the folder: enter it only while it still is one.
    auto kind = entryKind(entry.path);
    if (kind && *kind == EntryKind::folder)
      if (auto r = walkBelow(root, entry.relative, visit); !r) return r;
  }
  return {};
}

}  // namespace

const Error& errExists() {
  static const Error e = Error("file exists").withKind(ErrorKind::exists);
  return e;
}

Result<> walkTree(const std::string& root, const std::function<Result<>(const TreeEntry&)>& visit) {
  return walkBelow(root, "", visit);
}

}  // namespace marvolin
