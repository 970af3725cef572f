// Bounded reading of regular files, on top of the system's regular-file open.
#include "platform/regular_file.h"

#include <cstdint>
#include <vector>

#include "platform/reading.h"

namespace marvolin {

namespace {

constexpr std::size_t pieceSize = 1 << 20;

Error tooLarge(const std::string& path, std::size_t maxBytes) {
  return Error::wrap("read " + path + ": more than " + std::to_string(maxBytes) + " bytes", errTooLarge());
}

}  // namespace

const Error& errNotRegular() {
  static const Error e("not a regular file");
  return e;
}

const Error& errTooLarge() {
  static const Error e = Error("file too large").withKind(ErrorKind::tooLarge);
  return e;
}

Error notRegularFile(const std::string& path) {
  return Error::wrap("open " + path + ": not a regular file", errNotRegular());
}

Result<> readRegularFileInPieces(const std::string& path, std::size_t maxBytes,
                                 const std::function<Result<>(std::string_view)>& piece) {
  auto file = openRegularForReading(path);
  if (!file) return fail(file.error());
  // Closed however the reading ends.
  struct Closer {
    int fd;
    const std::string& path;
    ~Closer() { (void)closeDescriptor(fd, path); }
  } closer{file->fd, path};
  if (static_cast<std::uint64_t>(file->size) > maxBytes) return fail(tooLarge(path, maxBytes));
  std::vector<char> buf(pieceSize);
  std::size_t total = 0;
  for (;;) {
    auto n = readNext(file->fd, path, buf.data(), buf.size());
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    total += *n;
    if (total > maxBytes) return fail(tooLarge(path, maxBytes));  // it grew while being read
    if (auto r = piece(std::string_view(buf.data(), *n)); !r) return r;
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
