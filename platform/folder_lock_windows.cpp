#include "platform/folder_lock.h"
#include "platform/win32.h"

namespace marvolin {

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& path) {
  // The file is shared freely (a virus scanner may open it at any time); the lock is a byte range,
  // which Windows releases when the handle closes, and it closes every handle of a process that ends.
  // Read access is all a lock needs, so an existing lock file serves on a read-only medium too.
  OwnedHandle h(openPath(path, GENERIC_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true));
  if (!h) return fail(lastError("open", path));
  OVERLAPPED at{};
  if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD code = GetLastError();
    Error e = windowsError("lock", path, code);
    if (code == ERROR_LOCK_VIOLATION) return fail(Error::wrap(e.text(), errLocked()));
    if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) return fail(e);
  }
  return std::unique_ptr<FolderLock>(new FolderLock(reinterpret_cast<std::intptr_t>(h.release())));
}

FolderLock::~FolderLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace marvolin
