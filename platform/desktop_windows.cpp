#include "platform/desktop.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

// `name` in the folder that `folderOf` (GetSystemDirectoryW, GetSystemWindowsDirectoryW) gives.
std::string inSystemFolder(UINT (*folderOf)(LPWSTR, UINT), const char* name) {
  std::wstring buf(MAX_PATH, L'\0');
  UINT n = folderOf(buf.data(), static_cast<UINT>(buf.size()));
  if (n >= buf.size()) {
    buf.resize(n);
    n = folderOf(buf.data(), static_cast<UINT>(buf.size()));
  }
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return narrow(buf) + "\\" + name;
}

}  // namespace

std::string rundll32Path() { return inSystemFolder(GetSystemDirectoryW, "rundll32.exe"); }

std::string explorerPath() { return inSystemFolder(GetSystemWindowsDirectoryW, "explorer.exe"); }

std::wstring explorerCommandLine(const std::string& folder) {
  std::wstring native = widen(folder);
  for (wchar_t& c : native)
    if (c == L'/') c = L'\\';
  // No Windows name holds a quote, so the quotes cannot be closed early from inside.
  return commandLine(explorerPath(), {}) + L" \"" + native + L"\"";
}

void openInBrowser(const std::string& url) {
  std::string program = rundll32Path();
  if (!program.empty()) (void)startDetachedLine(program, commandLine(program, {"url.dll,FileProtocolHandler", url}));
}

Result<> openFolder(const std::string& path) {
  std::string program = explorerPath();
  if (program.empty()) return fail(lastError("open", "the Windows folder"));
  return startDetachedLine(program, explorerCommandLine(path));
}

// Explorer given a file opens it with the program the shell associates with its type.
Result<> openFile(const std::string& path) { return openFolder(path); }

}  // namespace marvolin
