#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file.h"

namespace marvolin {

namespace {

constexpr std::size_t pieceSize = 1 << 20;

// Closes the descriptor however the reading ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

Error tooLarge(const std::string& path, std::size_t maxBytes) {
  return Error::wrap("read " + path + ": more than " + std::to_string(maxBytes) + " bytes", errTooLarge());
}

}  // namespace

const Error& errNotRegular() {
  static const Error e("not a regular file");
  return e;
}

const Error& errTooLarge() {
  static const Error e("file too large");
  return e;
}

Result<> readRegularFileInPieces(const std::string& path, std::size_t maxBytes,
                                 const std::function<Result<>(std::string_view)>& piece) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return fail(systemError("open", path, errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail(systemError("stat", path, errno));
  if (!S_ISREG(st.st_mode))
    return fail(Error::wrap("open " + path + ": not a regular file", errNotRegular()));
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return fail(tooLarge(path, maxBytes));
  std::vector<char> buf(pieceSize);
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::read(file.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemError("read", path, errno));
    if (n == 0) return {};
    total += static_cast<std::size_t>(n);
    if (total > maxBytes) return fail(tooLarge(path, maxBytes));  // it grew while being read
    if (auto r = piece(std::string_view(buf.data(), static_cast<std::size_t>(n))); !r) return r;
  }
}

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  std::string out;
  auto r = readRegularFileInPieces(path, maxBytes, [&](std::string_view piece) -> Result<> {
    out.append(piece);
    return {};
  });
  if (!r) return fail(r.error());
  return out;
}

}  // namespace marvolin
