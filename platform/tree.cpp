#include "platform/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/file.h"
#include "platform/path.h"

namespace marvolin {

namespace {

EntryKind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::file;
  if (S_ISDIR(st.st_mode)) return EntryKind::folder;
  return EntryKind::other;
}

Error existsOrSystem(std::string_view op, const std::string& path, int err) {
  Error e = systemError(op, path, err);
  return err == EEXIST || err == ENOTEMPTY ? Error::wrap(e.text(), errExists()).withCode(err) : e;
}

}  // namespace

Result<EntryKind> entryKind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(systemError("lstat", path, errno));
  return kindOf(st);
}

Result<std::vector<TreeEntry>> listFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", dir, errno));
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(fd), ::closedir);
  if (!d) {
    int err = errno;
    ::close(fd);
    return fail(systemError("open", dir, err));
  }
  std::vector<TreeEntry> out;
  for (;;) {
    errno = 0;
    dirent* ent = ::readdir(d.get());
    if (!ent) {
      if (errno != 0) return fail(systemError("readdir", dir, errno));
      break;
    }
    std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d.get()), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail(systemError("lstat", joinPath(dir, name), errno));
    TreeEntry entry{name, joinPath(dir, name), kindOf(st), 0};
    if (entry.kind == EntryKind::file) entry.size = st.st_size;
    out.push_back(std::move(entry));
  }
  return out;
}

Result<> renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL) return fail(existsOrSystem("rename", from, errno));
  // A file system that cannot refuse to replace: look first, then rename.
  if (exists(to)) return fail(existsOrSystem("rename", from, EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(existsOrSystem("rename", from, errno));
  return {};
}

Result<> removeEntry(const std::string& path) {
  // remove() unlinks a symbolic link itself and takes rmdir() for a folder.
  if (::remove(path.c_str()) != 0) return fail(systemError("remove", path, errno));
  return {};
}

Result<> removeEmptyFolder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return fail(systemError("remove", path, errno));
  return {};
}

Result<> makeFolder(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), mode) != 0) return fail(existsOrSystem("mkdir", path, errno));
  return {};
}

}  // namespace marvolin
