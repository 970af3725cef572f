#include "platform/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "base/text.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/spawn.h"
#include "platform/system.h"

extern char** environ;

namespace marvolin {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

Error programNotFound(const std::string& program) {
  return Error("exec: \"" + program + "\": executable file not found in $PATH");
}

std::string findProgram(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
  std::string searchPath = getEnv("PATH");  // the views below point into it
  for (std::string_view dir : split(searchPath, pathListSeparator())) {
    if (dir.empty()) continue;  // an empty entry would mean the working folder: never searched
    std::string candidate = joinPath(dir, name);
    if (isExecutableFile(candidate)) return candidate;
  }
  return "";
}

Result<> startDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string path = findProgram(program);
  if (path.empty()) return fail(programNotFound(program));
  std::vector<std::string> storage;
  std::vector<char*> argv = argumentVector(program, args, storage);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Nothing else is inherited: a browser that kept our listening socket would hold the port.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  SpawnAttributes attributes;
  pid_t pid = 0;
  int err = posix_spawn(&pid, path.c_str(), &actions, &attributes.attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return fail(systemErrorText("fork/exec", path, err));
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace marvolin
