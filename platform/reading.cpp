#include "platform/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/regular_file.h"

namespace marvolin {

Result<int> openForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  return fd;
}

std::optional<PlainFile> openPlainForReading(const std::string& path) {
  // O_NONBLOCK: a named pipe put in the file's place must not hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return PlainFile{fd, static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
}

Result<PlainFile> openRegularForReading(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Error e = systemError("stat", path, errno);
    ::close(fd);
    return fail(std::move(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(notRegularFile(path));
  }
  return PlainFile{fd, static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
}

Result<std::size_t> readNext(int fd, const std::string& path, char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::read(fd, buf, len);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(systemError("read", path, errno));
  }
}

Result<std::size_t> readAt(int fd, std::int64_t offset, char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(systemErrorText("read", "", errno));
  }
}

Result<std::int64_t> sizeOf(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(systemError("stat", path, errno));
  return static_cast<std::int64_t>(st.st_size);
}

Result<> closeDescriptor(int fd, const std::string& path) {
  if (::close(fd) != 0) return fail(systemError("close", path, errno));
  return {};
}

}  // namespace marvolin
