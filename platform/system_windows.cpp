#include "platform/path.h"
#include "platform/system.h"
#include "platform/win32.h"

#include <shellapi.h>

namespace marvolin {

Result<std::string> homeDir() {
  std::string home = getEnv("USERPROFILE");
  if (home.empty()) return fail("%USERPROFILE% is not defined");
  return home;
}

std::string selfPath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

std::string localAppData() {
  std::string dir = getEnv("LOCALAPPDATA");
  return isAbsolutePath(dir) ? dir : "";
}

std::vector<std::string> commandLineArguments(int, char**) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return {};
  std::vector<std::string> out;
  for (int i = 1; i < n; ++i) out.push_back(narrow(wide[i]));
  LocalFree(wide);
  return out;
}

char pathListSeparator() { return ';'; }

std::string platformName() { return "windows"; }

std::string packageLinksDir() {
  std::string base = localAppData();
  return base.empty() ? "" : base + "\\Microsoft\\WinGet\\Links";
}

std::string getEnv(const std::string& name) {
  std::wstring wide = widen(name);
  DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

void setEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

}  // namespace marvolin
