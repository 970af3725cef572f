// The video tool setup: its progress record, which the state document shows, the package
// manager a setup uses, and the setup itself, which installs the missing tools one after another
// in a background task.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// Progress of the video tool setup (`Engine::setup`), written as "manager", "running",
// "current", "error" in that order. Not persisted; a fresh engine has an empty record.
struct SetupState {
  std::string Manager;  // package manager of the current or last setup
  bool Running = false;
  std::string Current;  // tool being installed now
  std::string Error;    // outcome of the last setup: empty for success, else the message
};

template <class V, class S>
requires std::same_as<std::remove_const_t<S>, SetupState>
void describe(V&& v, S& s) {
  v("manager", s.Manager);
  v("running", s.Running);
  v("current", s.Current);
  v("error", s.Error);
}

using ToolLookup = std::function<bool(const std::string& name)>;
using PackageRun =
    std::function<Result<>(const Context& ctx, const std::string& program, const std::vector<std::string>& args)>;

// The package manager that a setup uses.
struct Installer {
  std::string manager;  // "WinGet" or "APT", or "" when none was found
  std::string path;     // absolute path of the package manager's program, or ""
  bool admin = false;   // the process may install by itself; else "APT" goes through "sudo"
  ToolLookup has;       // tool lookup: `installed`
  PackageRun run;       // runs the package manager: `runPackage`

  // Installs the missing tools in their fixed order, calling `progress` with each tool's name
  // just before it is installed. Empty for success, else the message for the user.
  std::string install(const std::function<void(const std::string& tool)>& progress) const;
};

// The package manager that a setup would use now; none on a headless (`remote`) engine. Looked
// up afresh on every call; `has` and `run` are always filled.
Installer packageManager(bool remote);

// Runs the package manager with the engine's own console as its standard streams, so that the
// user sees its output and answers its prompts there, in the user's home folder. A non-zero
// exit status is an error.
Result<> runPackage(const Context& ctx, const std::string& program, const std::vector<std::string>& args);

// Starts a setup with `installer` in a background task and returns at once. Caller holds the
// engine lock.
Result<> startSetup(Engine& e, const Installer& installer);

}  // namespace marvolin
