#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"
#include "platform/crypto.h"
#include "platform/file.h"
#include "platform/path_rules.h"
#include "platform/reading.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

// What the file system says about `path` itself (`follow` false: a link is not followed).
std::optional<BY_HANDLE_FILE_INFORMATION> infoOf(const std::string& path, bool follow) {
  // No access rights are asked for: only the file's facts are read. Folders need backup semantics.
  OwnedHandle h(openPath(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, !follow));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return info;
}

bool isPlain(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

Result<> writeAll(HANDLE h, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, data.data(), piece, &n, nullptr)) return fail(lastError("write", path));
    data.remove_prefix(n);
  }
  return {};
}

Result<> setEnd(HANDLE h, const std::string& path, std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return fail(lastError("truncate", path));
  return {};
}

}  // namespace

Result<std::shared_ptr<OutputFile>> OutputFile::openWith(const std::string& path, int flags) {
  DWORD disposition = (flags & O_EXCL) ? CREATE_NEW : OPEN_ALWAYS;
  HANDLE h = openPath(path, GENERIC_READ | GENERIC_WRITE, disposition, FILE_ATTRIBUTE_NORMAL, false);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open", path));
  int fd = descriptorOf(h, _O_RDWR);
  if (fd < 0) return fail("open " + path + ": too many open files");
  return std::shared_ptr<OutputFile>(new OutputFile(fd, path));
}

Result<std::shared_ptr<OutputFile>> OutputFile::open(const std::string& path) { return openWith(path, O_RDWR | O_CREAT); }

Result<std::shared_ptr<OutputFile>> OutputFile::createExclusive(const std::string& path) {
  return openWith(path, O_RDWR | O_CREAT | O_EXCL);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) _close(fd_);
}

Result<> OutputFile::close() {
  int fd = std::exchange(fd_, -1);
  if (fd >= 0 && _close(fd) != 0) return fail("close " + path_ + ": the file was not open");
  return {};
}

Result<> OutputFile::writeAt(std::int64_t offset, std::string_view data) {
  while (!data.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(handleOf(fd_), data.data(), piece, &n, &at)) return fail(lastError("write", path_));
    data.remove_prefix(n);
    offset += n;
  }
  return {};
}

Result<std::size_t> OutputFile::readAt(std::int64_t offset, char* buf, std::size_t len) {
  return marvolin::readAt(fd_, offset, buf, len);
}

Result<> OutputFile::truncate(std::int64_t size) { return setEnd(handleOf(fd_), path_, size); }

Result<std::int64_t> OutputFile::size() { return sizeOf(fd_, path_); }

Result<> OutputFile::allocate(std::int64_t size) {
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = size;
  // NTFS reserves the clusters here, so that a full disk shows now; elsewhere the size alone is set.
  if (size > 0 && !SetFileInformationByHandle(handleOf(fd_), FileAllocationInfo, &room, sizeof room) &&
      GetLastError() == ERROR_DISK_FULL)
    return fail(lastError("allocate", path_));
  return truncate(size);
}

// Windows' lazy writer already writes dirty pages out in the background; there is nothing to start.
void OutputFile::startWriteback(std::int64_t, std::int64_t) {}

Result<> OutputFile::flush() {
  if (!FlushFileBuffers(handleOf(fd_))) return fail(lastError("sync", path_));
  return {};
}

bool isRegularFile(const std::string& path) {
  auto info = infoOf(path, true);
  return info && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::int64_t> plainFileSize(const std::string& path) {
  auto info = infoOf(path, false);
  if (!info || !isPlain(*info)) return std::nullopt;
  return (static_cast<std::int64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
}

std::uint64_t linkCount(const std::string& path) {
  auto info = infoOf(path, false);
  return info && isPlain(*info) ? info->nNumberOfLinks : 0;
}

std::optional<std::int64_t> lastWriteTime(const std::string& path) {
  auto info = infoOf(path, false);
  if (!info || !isPlain(*info)) return std::nullopt;
  // File times count 100 ns steps from 1601.
  ULARGE_INTEGER t;
  t.LowPart = info->ftLastWriteTime.dwLowDateTime;
  t.HighPart = info->ftLastWriteTime.dwHighDateTime;
  return (static_cast<std::int64_t>(t.QuadPart) - 116'444'736'000'000'000LL) * 100;
}

bool exists(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

Result<> makeDirs(const std::string& path, unsigned) {
  // The system would read the name only up to a NUL and create a folder the caller never named.
  if (path.find('\0') != std::string::npos) return fail(windowsError("mkdir", path, ERROR_INVALID_NAME));
  std::string slashed = withSlashes(path);
  const std::size_t root = rootLength(slashed);
  // Each folder on the way in turn; the root (a drive, a share) is never created.
  for (std::size_t at = slashed.find('/', root);; at = slashed.find('/', at + 1)) {
    std::string cur = slashed.substr(0, at);
    if (cur.size() > root && !CreateDirectoryW(widePath(cur).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return fail(lastError("mkdir", cur));
    if (at == std::string::npos) break;
  }
  auto info = infoOf(path, true);
  if (!info) return fail(lastError("mkdir", path));
  if ((info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return fail(windowsError("mkdir", path, ERROR_DIRECTORY));
  return {};
}

Result<std::string> readFile(const std::string& path) {
  auto fd = openForReading(path);
  if (!fd) return fail(fd.error());
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = readNext(*fd, path, buf, sizeof buf);
    if (!n) {
      (void)closeDescriptor(*fd, path);
      return fail(n.error());
    }
    if (*n == 0) break;
    out.append(buf, *n);
  }
  (void)closeDescriptor(*fd, path);
  return out;
}

Result<> writeFileInPieces(const std::string& path, unsigned,
                           const std::function<Result<>(const PieceSink&)>& produce) {
  OwnedHandle h(openPath(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, false));
  if (!h) return fail(lastError("open", path));
  if (auto r = produce([&](std::string_view data) { return writeAll(h.get(), path, data); }); !r) return r;
  if (!FlushFileBuffers(h.get())) return fail(lastError("sync", path));
  return {};
}

Result<std::string> memoryFile(std::string_view) { return fail("no files in memory on Windows"); }

Result<std::string> createTempFile(const std::string& dir, std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    unsigned char suffix[6];
    if (!systemRandomBytes(suffix, sizeof suffix)) return fail("Marvolin cannot read the system's random source.");
    std::string name = dir + "/" + std::string(prefix) +
                       hexLower(std::string_view(reinterpret_cast<const char*>(suffix), sizeof suffix));
    OwnedHandle h(openPath(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, false));
    if (h) return name;
    if (GetLastError() != ERROR_FILE_EXISTS || attempt >= 100) return fail(lastError("open", name));
  }
}

Result<> removeFile(const std::string& path) {
  if (!DeleteFileW(widePath(path).c_str())) return fail(lastError("remove", path));
  return {};
}

Result<> renameReplace(const std::string& from, const std::string& to) {
  const std::wstring source = widePath(from), target = widePath(to);
  // A virus scanner, a backup or a sync tool that has `to` open without sharing its deletion makes
  // the replace fail while it holds the file, mostly for a moment: tried again for a bounded time,
  // a short one because a save waits here with the engine lock held.
  const ULONGLONG until = GetTickCount64() + 1000;
  for (DWORD pause = 10;; pause = std::min<DWORD>(pause * 2, 200)) {
    // Write-through: the rename is on the disk when the call returns, as a saved state must be.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    DWORD code = GetLastError();
    bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
    if (!held || GetTickCount64() >= until) return fail(windowsError("rename", from, code));
    Sleep(pause);
  }
}

Result<> hardLink(const std::string& from, const std::string& to) {
  if (!CreateHardLinkW(widePath(to).c_str(), widePath(from).c_str(), nullptr)) return fail(lastError("link", from));
  return {};
}

bool sameFile(const std::string& a, const std::string& b) {
  auto ia = infoOf(a, true), ib = infoOf(b, true);
  return ia && ib && ia->dwVolumeSerialNumber == ib->dwVolumeSerialNumber &&
         ia->nFileIndexHigh == ib->nFileIndexHigh && ia->nFileIndexLow == ib->nFileIndexLow;
}

}  // namespace marvolin
