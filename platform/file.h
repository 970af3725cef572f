// Files as the engine needs them: positioned writes into a work file that several streams share,
// flushes to stable storage, exclusive creation, hard links and same-file identity.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// An open read-write file. Positioned reads and writes never move a shared offset, so any
// number of threads may write disjoint ranges at once.
class OutputFile {
 public:
  // Opens `path` for reading and writing, creating it (0600) when missing; never truncates.
  static Result<std::shared_ptr<OutputFile>> open(const std::string& path);
  // Creates `path` (0600) and fails when it already exists.
  static Result<std::shared_ptr<OutputFile>> createExclusive(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Result<> writeAt(std::int64_t offset, std::string_view data);
  Result<std::size_t> readAt(std::int64_t offset, char* buf, std::size_t len);
  Result<> truncate(std::int64_t size);
  // Sets the size to `size` with the space allocated up front where the file system can, so that
  // a full disk shows at the start and parallel writes need no block allocation of their own.
  Result<> allocate(std::int64_t size);
  Result<std::int64_t> size();
  Result<> flush();  // to stable storage
  // Closes the file now, so that an error of the close itself is seen; later calls do nothing.
  Result<> close();
  // Starts writing [offset, offset + len) to stable storage without waiting, so that a later flush
  // finds little left to do. Only a hint: a failure shows up in that flush.
  void startWriteback(std::int64_t offset, std::int64_t len);
  const std::string& path() const { return path_; }

 private:
  OutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Opens `path` with these open(2) flags; a file it creates gets mode 0600.
  static Result<std::shared_ptr<OutputFile>> openWith(const std::string& path, int flags);
  int fd_;
  std::string path_;
};

// The text of the last system error, prefixed the way the file system reports it:
// "open /a/b: no such file or directory".
std::string systemErrorText(std::string_view op, std::string_view path, int err);

// Marks, in the wrap chain of a file error, that the file or folder does not exist; of
// ErrorKind::notFound: `ofKind(err, ErrorKind::notFound)`.
const Error& errNotExist();
// systemErrorText as an Error that carries `err` as its code, wrapping errNotExist when `err` says
// the path does not exist, and of ErrorKind::diskFull when it says that the file system has no room.
Error systemError(std::string_view op, std::string_view path, int err);

bool isRegularFile(const std::string& path);
// The size of `path` when it is itself a regular file (a link to one is not), else nothing.
std::optional<std::int64_t> plainFileSize(const std::string& path);
bool exists(const std::string& path);
// When the regular file `path` itself (a link is not one) was last written, in nanoseconds since
// the Unix epoch at the file system's resolution; nothing when it is not such a file.
std::optional<std::int64_t> lastWriteTime(const std::string& path);
// Creates `path` with its parents; `mode` applies to folders this call creates.
Result<> makeDirs(const std::string& path, unsigned mode);
// Removes a file or a whole tree; a missing path is not an error. A link anywhere in the tree
// (a symbolic link, a junction, any reparse point) is removed itself, never what it points at.
Result<> removeAll(const std::string& path);
Result<std::string> readFile(const std::string& path);
// Takes a file's content a piece at a time.
using PieceSink = std::function<Result<>(std::string_view piece)>;
// Writes what `produce` hands its sink to `path` (created or truncated with `mode`), flushed to
// stable storage before it returns; the first failure, of the file or of `produce`, ends it. A
// large file is written as it is made, without ever being whole in memory.
Result<> writeFileInPieces(const std::string& path, unsigned mode,
                           const std::function<Result<>(const PieceSink&)>& produce);
// Writes `data` to `path` (created or truncated with `mode`), flushed before it returns.
inline Result<> writeFile(const std::string& path, std::string_view data, unsigned mode) {
  return writeFileInPieces(path, mode, [&](const PieceSink& put) { return put(data); });
}
// Creates a new empty file in `dir` whose name is `prefix` and a random suffix; returns its path.
Result<std::string> createTempFile(const std::string& dir, std::string_view prefix);
// A file of this process that holds `content` in memory and nowhere on disk, for a library that
// wants a path to read from; the path lasts as long as the process. Linux only: elsewhere it fails.
Result<std::string> memoryFile(std::string_view content);
Result<> removeFile(const std::string& path);
Result<> renameReplace(const std::string& from, const std::string& to);
Result<> hardLink(const std::string& from, const std::string& to);
// True when both paths name the same file (device and inode).
bool sameFile(const std::string& a, const std::string& b);
// How many names (hard links) the regular file `path` itself has; 0 when it is not one.
std::uint64_t linkCount(const std::string& path);

}  // namespace marvolin
