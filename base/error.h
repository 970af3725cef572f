// Errors are values: a user-facing sentence, optionally wrapping the error that caused it.
// Shared errors (errStalled, errChanged, ...) are single objects recognised by identity
// anywhere in a wrap chain, never by their text.
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace marvolin {

// What sort of failure an error reports, for the few decisions that its text must not make.
enum class ErrorKind {
  other,
  diskFull,  // the file system had no room (ENOSPC, EDQUOT; ERROR_DISK_FULL on Windows)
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

 private:
  struct Data {
    std::string text;
    std::unique_ptr<Error> cause;
    ErrorKind kind = ErrorKind::other;
  };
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
