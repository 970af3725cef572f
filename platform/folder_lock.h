// A lock that marks a folder as taken by one process. The system itself drops it when the
// process ends, however it ends (a kill or a crash included), so that no stale lock is ever left
// for a user to clear by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace marvolin {

// Marks, in the wrap chain, that another process holds the lock.
const Error& errLocked();

class FolderLock {
 public:
  // Takes the lock through the file `path` (created when missing and kept afterwards; its
  // content means nothing). Fails, wrapping errLocked, while another process holds it. Where the
  // file system keeps no locks at all, the lock counts as taken: the folder stays usable.
  static Result<std::unique_ptr<FolderLock>> take(const std::string& path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // the open lock file: a descriptor, or a Windows HANDLE
};

}  // namespace marvolin
