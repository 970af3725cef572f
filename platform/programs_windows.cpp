#include "base/text.h"
#include "platform/path.h"
#include "platform/programs.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace marvolin {

namespace {

bool isExecutableFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The executable extensions in the order "PATHEXT" gives them, in lower case. Batch files are left
// out: Windows runs them through cmd.exe, which would read the arguments (links, file names from
// outside) as commands of its own.
std::vector<std::string> executableExtensions() {
  std::string list = getEnv("PATHEXT");
  if (list.empty()) list = ".COM;.EXE";
  std::vector<std::string> out;
  for (std::string_view ext : split(list, ';')) {
    std::string lower = toLower(ext);
    if (lower.size() < 2 || lower.front() != '.' || lower == ".bat" || lower == ".cmd") continue;
    out.push_back(std::move(lower));
  }
  return out;
}

// The candidates for `name` in a folder: the name itself when it already ends in an executable
// extension, else the name with each of them.
std::string findIn(std::string_view dir, const std::string& name, const std::vector<std::string>& extensions) {
  std::string lowerName = toLower(name);
  for (const std::string& ext : extensions)
    if (lowerName.ends_with(ext)) {
      std::string candidate = dir.empty() ? name : joinPath(dir, name);
      return isExecutableFile(candidate) ? candidate : "";
    }
  for (const std::string& ext : extensions) {
    std::string candidate = (dir.empty() ? name : joinPath(dir, name)) + ext;
    if (isExecutableFile(candidate)) return candidate;
  }
  return "";
}

}  // namespace

Error programNotFound(const std::string& program) {
  return Error("exec: \"" + program + "\": executable file not found in %PATH%");
}

std::string findProgram(const std::string& name) {
  if (name.empty()) return "";
  auto extensions = executableExtensions();
  if (name.find_first_of("/\\:") != std::string::npos) return findIn("", name, extensions);
  std::string searchPath = getEnv("PATH");  // the views below point into it
  for (std::string_view dir : split(searchPath, pathListSeparator())) {
    if (dir.empty()) continue;  // an empty entry would mean the working folder: never searched
    if (std::string found = findIn(dir, name, extensions); !found.empty()) return found;
  }
  return "";
}

Result<> startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string path = findProgram(program);
  if (path.empty()) return fail(programNotFound(program));
  return startDetachedLine(path, commandLine(program, args));
}

Result<> startDetachedLine(const std::string& path, std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Nothing is inherited: a browser that kept our listening socket would hold the port.
  if (!CreateProcessW(widen(path).c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
    return fail(lastError("fork/exec", path));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace marvolin
