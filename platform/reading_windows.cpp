#include <fcntl.h>
#include <io.h>

#include "platform/reading.h"
#include "platform/regular_file.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

// Windows file times count 100 ns steps from 1601; Unix seconds start in 1970.
std::int64_t unixSeconds(FILETIME t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<std::int64_t>(v.QuadPart / 10'000'000ULL) - 11'644'473'600LL;
}

// The facts of an opened file when it is a regular file on a disk (not a folder, a link, a pipe or
// a device); the descriptor then owns the handle, else the handle is closed.
std::optional<PlainFile> plainFileOf(OwnedHandle h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info) || GetFileType(h.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return std::nullopt;
  std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  std::int64_t modified = unixSeconds(info.ftLastWriteTime);
  int fd = descriptorOf(h.release(), _O_RDONLY);
  if (fd < 0) return std::nullopt;
  return PlainFile{fd, size, modified};
}

}  // namespace

Result<int> openForReading(const std::string& path) {
  HANDLE h = openPath(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, false);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open", path));
  int fd = descriptorOf(h, _O_RDONLY);
  if (fd < 0) return fail("open " + path + ": too many open files");
  return fd;
}

std::optional<PlainFile> openPlainForReading(const std::string& path) {
  // The link itself is opened, and then refused like a folder or a device.
  OwnedHandle h(openPath(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, true));
  if (!h) return std::nullopt;
  return plainFileOf(std::move(h));
}

Result<PlainFile> openRegularForReading(const std::string& path) {
  // Backup semantics open a folder too, so that it is refused as not a regular file. Opening a
  // pipe's name never waits: a busy pipe fails at once.
  OwnedHandle h(openPath(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, false));
  if (!h) return fail(lastError("open", path));
  auto file = plainFileOf(std::move(h));
  if (!file) return fail(notRegularFile(path));
  return *file;
}

Result<std::size_t> readNext(int fd, const std::string& path, char* buf, std::size_t len) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(len < (1u << 30) ? len : (1u << 30));
  if (!ReadFile(handleOf(fd), buf, want, &got, nullptr)) return fail(lastError("read", path));
  return static_cast<std::size_t>(got);
}

Result<std::size_t> readAt(int fd, std::int64_t offset, char* buf, std::size_t len) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(len < (1u << 30) ? len : (1u << 30));
  if (!ReadFile(handleOf(fd), buf, want, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return fail(lastError("read", ""));
  }
  return static_cast<std::size_t>(got);
}

Result<std::int64_t> sizeOf(int fd, const std::string& path) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handleOf(fd), &size)) return fail(lastError("stat", path));
  return static_cast<std::int64_t>(size.QuadPart);
}

Result<> closeDescriptor(int fd, const std::string& path) {
  if (_close(fd) != 0) return fail("close " + path + ": the file was not open");
  return {};
}

}  // namespace marvolin
