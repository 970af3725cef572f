#include "platform/win32.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/tree.h"

namespace marvolin {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::wstring widePath(std::string_view path) {
  constexpr std::size_t classicLimit = 248;  // CreateDirectoryW's: MAX_PATH less a short name
  std::wstring wide = widen(path);
  if (wide.size() < classicLimit || !isAbsolutePath(path)) return wide;
  std::wstring clean = widen(cleanPath(path));
  std::replace(clean.begin(), clean.end(), L'/', L'\\');
  if (clean.starts_with(L"\\\\?\\")) return clean;
  if (clean.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + clean.substr(2);
  return L"\\\\?\\" + clean;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n > 0 ? narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

Error windowsError(std::string_view op, std::string_view path, DWORD code) {
  std::string message = systemMessage(code);
  std::string full = std::string(op) + " " + std::string(path) + ": " + message;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Error::wrap(std::move(full), errNotExist()).withCode(static_cast<int>(code));
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return Error::wrap(std::move(full), errExists()).withCode(static_cast<int>(code));
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Error(std::move(full)).withKind(ErrorKind::diskFull).withCode(static_cast<int>(code));
    default:
      return Error(std::move(full)).withCode(static_cast<int>(code));
  }
}

Error lastError(std::string_view op, std::string_view path) { return windowsError(op, path, GetLastError()); }

HANDLE openPath(const std::string& path, DWORD access, DWORD disposition, DWORD flags, bool noFollow) {
  if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateFileW(widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, flags, nullptr);
}

namespace {

// One argument as the C runtime splits command lines: quoted when it holds a space, a tab or a
// quote (or is empty), with backslashes doubled where they come before a quote.
void appendArgument(std::wstring& out, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    out += arg;
    return;
  }
  out.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
}

}  // namespace

std::wstring commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring out;
  appendArgument(out, widen(program));
  for (const std::string& arg : args) {
    out.push_back(L' ');
    appendArgument(out, widen(arg));
  }
  return out;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int descriptorOf(HANDLE h, int flags) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

}  // namespace marvolin
