// The file system's error texts in the C library's words, and the marks of file errors, on every system.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/folder_lock.h"

namespace marvolin {

std::string systemErrorText(std::string_view op, std::string_view path, int err) {
  std::string msg = std::strerror(err);
  if (!msg.empty()) msg[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(msg[0])));
  return std::string(op) + " " + std::string(path) + ": " + msg;
}

const Error& errNotExist() {
  static const Error e("file does not exist");
  return e;
}

const Error& errLocked() {
  static const Error e("locked by another process");
  return e;
}

Error systemError(std::string_view op, std::string_view path, int err) {
  std::string text = systemErrorText(op, path, err);
  return err == ENOENT ? Error::wrap(std::move(text), errNotExist()) : Error(std::move(text));
}

}  // namespace marvolin
