/*
 * An Error is a handle to immutable shared data: copies share one Data object, whose address is
 * the identity that `is` compares. Wrapping or changing the kind or code builds new Data, so the
 * result no longer matches the error it came from. Null data is the empty error, for which the
 * accessors give defaults.
 */
#include "base/error.h"

namespace marvolin {

Error::Error(std::string text) : data_(std::make_shared<Data>(Data{std::move(text), nullptr})) {}

Error Error::wrap(std::string text, const Error& cause) {
  Error e;
  // The wrapper's own kind stays `other`; the kind of `cause` is found through ofKind.
  e.data_ = std::make_shared<Data>(Data{std::move(text), std::make_unique<Error>(cause)});
  return e;
}

const std::string& Error::text() const {
  static const std::string none;
  return data_ ? data_->text : none;
}

const Error* Error::cause() const { return data_ ? data_->cause.get() : nullptr; }

ErrorKind Error::kind() const { return data_ ? data_->kind : ErrorKind::other; }

int Error::code() const { return data_ ? data_->code : 0; }

Error Error::copied(ErrorKind kind, int code) const {
  Error e;
  // The copied cause still shares its data, so `is` finds it behind the new error too.
  e.data_ =
      std::make_shared<Data>(Data{text(), cause() ? std::make_unique<Error>(*cause()) : nullptr, kind, code});
  return e;
}

Error Error::withKind(ErrorKind kind) const { return copied(kind, code()); }

Error Error::withCode(int code) const { return copied(kind(), code); }

const Error* ofKind(const Error& err, ErrorKind kind) {
  for (const Error* e = &err; e && !e->empty(); e = e->cause())
    if (e->kind() == kind) return e;
  return nullptr;
}

bool Error::is(const Error& target) const {
  if (!target.data_) return false;
  for (const Error* e = this; e && e->data_; e = e->cause())
    if (e->data_ == target.data_) return true;
  return false;
}

}  // namespace marvolin
