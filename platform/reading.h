// Files opened for reading only, by descriptor (the C runtime's descriptor on every system), for
// the code that hashes, copies and serves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace marvolin {

// Opens `path` for reading (a link is followed); the error is in the file system's words.
Result<int> openForReading(const std::string& path);

struct PlainFile {
  int fd = -1;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // Unix seconds
};
// Opens `path` for reading only when it is itself a regular file: a link, a folder or a device is
// refused, never followed or waited on. The facts are those of the opened file.
std::optional<PlainFile> openPlainForReading(const std::string& path);

// Opens `path` for reading when it is a regular file (a link is followed); opening never waits,
// whatever the path names. Errors: the file system's, errNotRegular (platform/regular_file.h).
Result<PlainFile> openRegularForReading(const std::string& path);

// Reads up to `len` bytes at the current position; 0 at the end of the file.
Result<std::size_t> readNext(int fd, const std::string& path, char* buf, std::size_t len);
// Reads up to `len` bytes at `offset` without moving the position; 0 at the end of the file.
Result<std::size_t> readAt(int fd, std::int64_t offset, char* buf, std::size_t len);
Result<std::int64_t> sizeOf(int fd, const std::string& path);
Result<> closeDescriptor(int fd, const std::string& path);

}  // namespace marvolin
