#include "platform/packages.h"
#include "platform/win32.h"

namespace marvolin {

PackageManager findPackageManager() {
  std::string base = localAppData();
  if (base.empty()) return {};
  // The App Installer places WinGet as an execution alias, a link that only Windows itself follows:
  // it is looked for where the alias lives, never along the search path.
  std::string winget = base + "\\Microsoft\\WindowsApps\\winget.exe";
  DWORD attributes = GetFileAttributesW(widen(winget).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return {"WinGet", winget};
}

bool runsAsAdministrator() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  OwnedHandle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

}  // namespace marvolin
