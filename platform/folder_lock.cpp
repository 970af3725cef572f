#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace marvolin {

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& path) {
  // Read access is all a lock needs, so an existing lock file serves on a read-only medium too.
  // Close-on-exec: a helper program that outlives the engine must not keep its folder locked.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(systemError("open", path, errno));
  // flock belongs to the open file, not to the process: it ends with the last close, which the
  // kernel makes when the process dies.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) {
    int err = errno;
    ::close(fd);
    Error e = systemError("lock", path, err);
    return fail(err == EWOULDBLOCK ? Error::wrap(e.text(), errLocked()) : e);
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() { ::close(static_cast<int>(handle_)); }

}  // namespace marvolin
