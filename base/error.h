// Errors are values: a user-facing sentence, optionally wrapping the error that caused it, with a
// kind for the decisions that code makes on a failure (retry, fall back, which sentence to show),
// and the system's error number where one caused it. Decisions look for a kind anywhere in the
// wrap chain (`ofKind`), never at the text. Shared errors (errStalled, errChanged, ...) are single
// objects of their own kind; `is` still tells one of them by identity.
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace marvolin {

// What sort of failure an error reports, for the decisions that its text must not make.
enum class ErrorKind {
  other,
  diskFull,     // the file system had no room (ENOSPC, EDQUOT; ERROR_DISK_FULL on Windows)
  notFound,     // the file or folder does not exist (ENOENT; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND)
  exists,       // the name is taken (EEXIST, ENOTEMPTY; ERROR_ALREADY_EXISTS and the like)
  timedOut,     // a deadline or a network time-out passed
  lookup,       // a host name did not resolve
  stalled,      // a response body stayed silent for its read time-out
  noRanges,     // the source answered a range request with the whole file
  changed,      // the source changed the file or ignored a byte range
  slow,         // a stream was much slower than the others
  mirror,       // a mirror failed; its range moves to another source
  workFile,     // the download's work file could not be written
  tooLarge,     // more bytes than a limit admits
  refused,      // the source refused the request (HTTP 403)
  viewerCheck,  // a video site asked for proof of a real viewer
};

class Error {
 public:
  Error() = default;  // an empty error; only useful as a placeholder
  explicit Error(std::string text);

  // An error with its own text that remembers `cause`; `is` looks through it.
  static Error wrap(std::string text, const Error& cause);

  const std::string& text() const;
  // The wrapped error, or nullptr.
  const Error* cause() const;
  // True when this error or any error it wraps is the very object `target` (identity, not text).
  bool is(const Error& target) const;
  bool empty() const { return !data_; }
  // This error's own kind; `other` unless it was given one.
  ErrorKind kind() const;
  // This error with the same text and cause, of `kind`.
  Error withKind(ErrorKind kind) const;
  // The system's error number that caused this very error (errno; the Windows error code there),
  // or 0 when none did.
  int code() const;
  // This error with the same text, cause and kind, caused by the system's error number `code`.
  Error withCode(int code) const;

 private:
  struct Data {
    std::string text;
    std::unique_ptr<Error> cause;
    ErrorKind kind = ErrorKind::other;
    int code = 0;
  };
  Error copied(ErrorKind kind, int code) const;
  std::shared_ptr<const Data> data_;
};

inline bool is(const Error& err, const Error& target) { return err.is(target); }

// The first error of `kind` in the wrap chain of `err`, `err` itself included; nullptr when none is.
const Error* ofKind(const Error& err, ErrorKind kind);

template <class T = void>
using Result = std::expected<T, Error>;

// `return fail("text");` from a function returning Result<T>.
inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(const Error& err) { return std::unexpected(err); }

}  // namespace marvolin
