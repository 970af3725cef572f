// The composition root: start-up with the hooks of the engine's subsystems.
#include <mutex>

#include "api/static_handler.h"
#include "core/startup.h"
#include "core/store.h"

int main(int argc, char** argv) {
  using namespace marvolin;
  StartupHooks hooks;
  // Until the scheduler is wired in, nothing runs: the queue is only kept and saved at the end.
  hooks.schedule = [](Engine&) {};
  hooks.tick = [](Engine&) {};
  hooks.stop = [](Engine& e) {
    std::lock_guard lk(e.mu);
    save(e);
  };
  hooks.handler = [](Engine&) { return staticHandler(); };
  return runMarvolin(argc, argv, hooks);
}
