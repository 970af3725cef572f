#include "transfer/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace marvolin {

Result<InputFile> InputFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  return InputFile(fd, path);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> InputFile::read(char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::read(fd_, buf, len);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(systemError("read", path_, errno));
  }
}

Result<std::int64_t> InputFile::size() {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return fail(systemError("stat", path_, errno));
  return static_cast<std::int64_t>(st.st_size);
}

Result<> InputFile::close() {
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail(systemError("close", path_, errno));
  return {};
}

}  // namespace marvolin
