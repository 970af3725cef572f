// What the Windows side of platform/ shares: UTF-8 to UTF-16 and back (the engine's paths and
// texts are UTF-8, Windows' wide API takes UTF-16, so that names beyond ASCII work), the system's
// error texts, and handles that close themselves. Internal to platform/.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace marvolin {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// A path for the wide file API. An absolute path too long for the classic limit (260 characters
// with the name, 248 for a folder) is written in the "\\?\" form, which the file API takes at
// any length even where the system's long-path switch is off; it is cleaned first, since that
// form takes every "." and "/" literally. Shorter and relative paths are only widened.
std::wstring widePath(std::string_view path);

// The system's own text for a Windows error code, without its line end.
std::string systemMessage(DWORD code);
// "open C:/a/b: The system cannot find the file specified." for a Windows error code, wrapping
// errNotExist or errExists, or is of ErrorKind::diskFull, when the code says so; it carries the code.
Error windowsError(std::string_view op, std::string_view path, DWORD code);
// The same for the calling thread's last error.
Error lastError(std::string_view op, std::string_view path);

// A kernel handle, closed when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  OwnedHandle(OwnedHandle&& o) noexcept : h_(o.release()) {}
  OwnedHandle& operator=(OwnedHandle&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~OwnedHandle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (h_) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// Opens `path` with CreateFileW; the flags never follow a link at the last element when
// `noFollow` is set (the link itself is opened, so that the caller can refuse it).
HANDLE openPath(const std::string& path, DWORD access, DWORD disposition, DWORD flags, bool noFollow);
// The command line that hands `program` exactly `args` under the quoting rules of the C runtime
// (CommandLineToArgvW): no shell ever reads it.
std::wstring commandLine(const std::string& program, const std::vector<std::string>& args);

// Starts the program at `path` with the command line `command` as it stands, without waiting.
Result<> startDetachedLine(const std::string& path, std::wstring command);

// The shell's own programs, from the system's folders and never along the search path, where the
// "tools" folder beside the program comes first: rundll32.exe in the system folder, explorer.exe
// in the Windows folder.
std::string rundll32Path();
std::string explorerPath();
// Explorer reads its command line by rules of its own (a comma separates options there): the
// folder is always quoted, written with backslashes, which alone it takes.
std::wstring explorerCommandLine(const std::string& folder);

// "LOCALAPPDATA" when it is an absolute path, else "".
std::string localAppData();

// The kernel handle behind a C runtime descriptor.
HANDLE handleOf(int fd);
// A C runtime descriptor that owns `h` from now on; -1 (and `h` closed) on failure.
int descriptorOf(HANDLE h, int flags);

}  // namespace marvolin
