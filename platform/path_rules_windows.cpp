#include "platform/path.h"
#include "platform/path_rules.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

bool driveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string withSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::size_t rootLength(std::string_view p) {
  if (p.size() >= 3 && driveLetter(p[0]) && p[1] == ':' && p[2] == '/') return 3;
  if (p.starts_with("//")) {  // "//server/share/", both names given
    std::size_t server = p.find('/', 2);
    if (server != 2 && server != std::string_view::npos && server + 1 < p.size() && p[server + 1] != '/') {
      std::size_t share = p.find('/', server + 1);
      return share == std::string_view::npos ? p.size() : share + 1;
    }
  }
  return !p.empty() && p.front() == '/' ? 1 : 0;
}

bool isAbsolutePath(std::string_view path) { return rootLength(withSlashes(path)) > 1; }

// The system's own rules: a drive-relative "Z:tmp" is below the working folder that Windows keeps
// for drive Z (the current one's, or the root of another drive), never a folder named "Z:tmp".
Result<std::string> fullPath(std::string_view path) {
  std::wstring wide = widen(path);
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return fail(lastError("getwd", path));
    if (n < buf.size()) {
      buf.resize(n);
      return withSlashes(narrow(buf));
    }
    buf.resize(n);
  }
}

}  // namespace marvolin
