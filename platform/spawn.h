// What every program the engine starts has in common: its argument vector, a clean signal state,
// and for the programs it waits for, the start itself. Internal to platform/.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"

namespace marvolin {

// Child processes start with no blocked signals and the default actions for the signals this
// process blocks or ignores (a program with SIGPIPE ignored misbehaves in pipelines).
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes();
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// How a program that runProcess waits for is started.
struct ChildSetup {
  int output = -1;       // its standard output, with standard input from the null device; -1 keeps ours
  int errors = -1;       // its standard error, when `output` is given
  std::string workDir;   // "" keeps ours
  bool ownGroup = false;  // heads a process group of its own
  // Killed when the thread that starts it ends, which that thread only does once the program is
  // reaped, unless the whole engine ends first (killed, say): nothing started for a job then
  // carries on with its files. With a group of its own, the whole group goes.
  bool tied = false;
};

// Starts `path` with `argv` (see argumentVector) and the environment; the error reads like
// "fork/exec PATH: No such file or directory".
Result<pid_t> spawnChild(const std::string& path, const std::vector<char*>& argv, const ChildSetup& setup);

// The argument vector of `program` with `args`: pointers into `storage`, ending in a null.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args,
                                  std::vector<std::string>& storage);

}  // namespace marvolin
