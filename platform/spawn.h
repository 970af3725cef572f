// What every program the engine starts has in common: its argument vector and the spawn
// attributes that give it a clean signal state. Internal to platform/.
#pragma once

#include <signal.h>
#include <spawn.h>

#include <string>
#include <vector>

namespace marvolin {

// Child processes start with no blocked signals and the default actions for the signals this
// process blocks or ignores (a program with SIGPIPE ignored misbehaves in pipelines).
// `ownGroup` puts the child at the head of a process group of its own, so that a kill reaches
// the programs it starts in turn.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  explicit SpawnAttributes(bool ownGroup = false);
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// The argument vector of `program` with `args`: pointers into `storage`, ending in a null.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& args,
                                  std::vector<std::string>& storage);

}  // namespace marvolin
