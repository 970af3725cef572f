// The file system's error texts in the C library's words, and the marks of file errors, on every system.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/folder_lock.h"

namespace marvolin {

namespace {

// The file system is full, or the user's quota on it is (not a C library error on every system).
bool noRoom(int err) {
#ifdef EDQUOT
  if (err == EDQUOT) return true;
#endif
  return err == ENOSPC;
}

}  // namespace

std::string systemErrorText(std::string_view op, std::string_view path, int err) {
  std::string msg = std::strerror(err);
  if (!msg.empty()) msg[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(msg[0])));
  return std::string(op) + " " + std::string(path) + ": " + msg;
}

const Error& errNotExist() {
  static const Error e = Error("file does not exist").withKind(ErrorKind::notFound);
  return e;
}

const Error& errLocked() {
  static const Error e("locked by another process");
  return e;
}

Error systemError(std::string_view op, std::string_view path, int err) {
  std::string text = systemErrorText(op, path, err);
  if (err == ENOENT) return Error::wrap(std::move(text), errNotExist()).withCode(err);
  if (noRoom(err)) return Error(std::move(text)).withKind(ErrorKind::diskFull).withCode(err);
  return Error(std::move(text)).withCode(err);
}

}  // namespace marvolin
