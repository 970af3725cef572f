// Errors are values: a user-facing sentence, optionally wrapping the error that caused it.
// Shared errors (errStalled, errChanged, ...) are single objects recognised by identity
// anywhere in a wrap chain, never by their text.
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace marvolin {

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

 private:
  struct Data {
    std::string text;
    std::unique_ptr<Error> cause;
  };
  std::shared_ptr<const Data> data_;
};

inline bool is(const Error& err, const Error& target) { return err.is(target); }

template <class T = void>
using Result = std::expected<T, Error>;

// `return fail("text");` from a function returning Result<T>.
inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(const Error& err) { return std::unexpected(err); }

}  // namespace marvolin
