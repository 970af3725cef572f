#include "platform/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

namespace marvolin {

namespace fs = std::filesystem;

Result<std::shared_ptr<OutputFile>> OutputFile::openWith(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return fail(systemError("open", path, errno));
  return std::shared_ptr<OutputFile>(new OutputFile(fd, path));
}

Result<std::shared_ptr<OutputFile>> OutputFile::open(const std::string& path) {
  return openWith(path, O_RDWR | O_CREAT);
}

Result<std::shared_ptr<OutputFile>> OutputFile::createExclusive(const std::string& path) {
  return openWith(path, O_RDWR | O_CREAT | O_EXCL);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<> OutputFile::close() {
  // Linux releases the descriptor even when close reports an error: it is never closed twice.
  int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) return fail(systemError("close", path_, errno));
  return {};
}

Result<> OutputFile::writeAt(std::int64_t offset, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd_, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", path_, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return {};
}

Result<std::size_t> OutputFile::readAt(std::int64_t offset, char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::pread(fd_, buf, len, offset);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(systemError("read", path_, errno));
  }
}

Result<> OutputFile::truncate(std::int64_t size) {
  if (::ftruncate(fd_, size) != 0) return fail(systemError("truncate", path_, errno));
  return {};
}

Result<std::int64_t> OutputFile::size() {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return fail(systemError("stat", path_, errno));
  return static_cast<std::int64_t>(st.st_size);
}

Result<> OutputFile::allocate(std::int64_t size) {
  if (size > 0 && ::fallocate(fd_, 0, 0, size) == 0) return {};
  if (size > 0 && errno != EOPNOTSUPP && errno != ENOSYS) return fail(systemError("allocate", path_, errno));
  return truncate(size);  // the file system cannot allocate ahead: a sparse file of that size
}

void OutputFile::startWriteback(std::int64_t offset, std::int64_t len) {
  ::sync_file_range(fd_, offset, len, SYNC_FILE_RANGE_WRITE);
}

Result<> OutputFile::flush() {
  if (::fsync(fd_) != 0) return fail(systemError("sync", path_, errno));
  return {};
}

bool isRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::int64_t> plainFileSize(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::uint64_t linkCount(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_nlink);
}

std::optional<std::int64_t> lastWriteTime(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<> makeDirs(const std::string& path, unsigned mode) {
  // The system would read the name only up to a NUL and create a folder the caller never named.
  if (path.find('\0') != std::string::npos) return fail(systemError("mkdir", path, EINVAL));
  // Nearly every call finds the folder there, or only its last step missing, and each mkdir takes
  // the lock of the folder it creates in, even when the name is taken: a look comes first, which
  // takes no lock, then the whole path (a job's work folder took eight mkdir calls, seven of them
  // on folders that were there), and each step only when that fails.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    fs::path p(path);
    std::string cur;
    for (const auto& part : p) {
      cur = cur.empty() ? part.string() : (fs::path(cur) / part).string();
      if (cur == "/" || part.empty()) continue;
      if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return fail(systemError("mkdir", cur, errno));
    }
  }
  if (::stat(path.c_str(), &st) != 0) return fail(systemError("mkdir", path, errno));
  if (!S_ISDIR(st.st_mode)) return fail(systemError("mkdir", path, ENOTDIR));
  return {};
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return fail(systemError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<> writeFileInPieces(const std::string& path, unsigned mode,
                           const std::function<Result<>(const PieceSink&)>& produce) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(systemError("open", path, errno));
  std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
  auto put = [&](std::string_view data) -> Result<> {
    while (!data.empty()) {
      ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(systemError("write", path, errno));
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  };
  if (auto r = produce(put); !r) return r;
  if (::fsync(fd) != 0) return fail(systemError("sync", path, errno));
  return {};
}

Result<std::string> createTempFile(const std::string& dir, std::string_view prefix) {
  std::string name = dir + "/" + std::string(prefix) + "XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(systemError("open", name, errno));
  ::close(fd);
  return name;
}

Result<std::string> memoryFile(std::string_view content) {
  int fd = ::memfd_create("marvolin", MFD_CLOEXEC);
  if (fd < 0) return fail(systemError("open", "a file in memory", errno));
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  for (std::string_view rest = content; !rest.empty();) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return fail(systemError("write", path, e));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return path;  // the descriptor stays open for the life of the process
}

Result<> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(systemError("remove", path, errno));
  return {};
}

Result<> renameReplace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(systemError("rename", from, errno));
  return {};
}

Result<> hardLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return fail(systemError("link", from, errno));
  return {};
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace marvolin
