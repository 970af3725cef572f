// Folder trees as placing a finished torrent needs them: listings and walks that never follow a
// link, and a rename and a folder creation that never take over a name that is already in use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace marvolin {

enum class EntryKind { file, folder, other };  // other: links, devices, pipes, sockets

struct TreeEntry {
  std::string relative;  // below the listed or walked folder, "/" between elements
  std::string path;      // the full path
  EntryKind kind = EntryKind::other;
  std::int64_t size = 0;  // of a plain file
};

// Marks, in the wrap chain, that a rename or folder creation found its target already there; of
// ErrorKind::exists.
const Error& errExists();

// The kind of `path` itself (a link is `other`); the error wraps errNotExist when it is missing.
Result<EntryKind> entryKind(const std::string& path);
// The entries of `dir`, without "." and "..", in no particular order.
Result<std::vector<TreeEntry>> listFolder(const std::string& dir);
// Visits everything below `root`, each folder before its content, never entering a link. Stops at
// the first error of the walk or of `visit`. `visit` may remove the entry it is given.
Result<> walkTree(const std::string& root, const std::function<Result<>(const TreeEntry&)>& visit);
// Renames `from` to `to` unless something named `to` exists (then the error wraps errExists).
Result<> renameNoReplace(const std::string& from, const std::string& to);
// Removes the one entry `path`: a file, an empty folder, or a link itself (never its target).
Result<> removeEntry(const std::string& path);
// Removes the empty folder `path`, known to be a folder (not a link to one).
Result<> removeEmptyFolder(const std::string& path);
// Creates the one folder `path`; fails, wrapping errExists, when the name is already in use.
Result<> makeFolder(const std::string& path, unsigned mode);

}  // namespace marvolin
