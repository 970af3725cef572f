#include "platform/file.h"
#include "platform/path.h"
#include "platform/tree.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

// A link (a reparse point: symbolic link or junction) is never a file or folder of the tree.
EntryKind kindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::file;
}

}  // namespace

Result<EntryKind> entryKind(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(lastError("lstat", path));
  return kindOf(attributes);
}

Result<std::vector<TreeEntry>> listFolder(const std::string& dir) {
  auto kind = entryKind(dir);
  if (!kind) return fail(kind.error());
  if (*kind != EntryKind::folder) return fail(windowsError("open", dir, ERROR_DIRECTORY));
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileExW(widePath(joinPath(dir, "*")).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open", dir));
  std::vector<TreeEntry> out;
  do {
    std::string name = narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    TreeEntry entry{name, joinPath(dir, name), kindOf(found.dwFileAttributes), 0};
    if (entry.kind == EntryKind::file)
      entry.size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    out.push_back(std::move(entry));
  } while (FindNextFileW(h, &found));
  DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return fail(windowsError("readdir", dir, err));
  return out;
}

Result<> renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the rename fails when `to` exists, in one step.
  if (!MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return fail(lastError("rename", from));
  return {};
}

Result<> removeEntry(const std::string& path) {
  std::wstring wide = widePath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(lastError("remove", path));
  // A link to a folder (a junction, a folder's symbolic link) is a folder entry of its own:
  // RemoveDirectoryW takes the link away and leaves its target alone.
  BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  if (!removed) return fail(lastError("remove", path));
  return {};
}

Result<> removeEmptyFolder(const std::string& path) {
  if (!RemoveDirectoryW(widePath(path).c_str())) return fail(lastError("remove", path));
  return {};
}

Result<> makeFolder(const std::string& path, unsigned) {
  if (!CreateDirectoryW(widePath(path).c_str(), nullptr)) return fail(lastError("mkdir", path));
  return {};
}

}  // namespace marvolin
