// The video tool setup: its progress record, which the state document shows, the package
// manager a setup would use, and the start of a setup.
#pragma once

#include <string>

#include "base/error.h"
#include "core/engine.h"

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

// The package manager that a setup uses.
struct Installer {
  std::string manager;  // "WinGet", or "" when none was found
};

// The package manager that a setup would use now; none on a headless engine. Looked up afresh.
Installer packageManager(bool remote);

// Starts a setup with `installer`. Caller holds the engine lock.
Result<> startSetup(Engine& e, const Installer& installer);

}  // namespace marvolin
