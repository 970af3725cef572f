// The composition root: start-up with the hooks of the engine's subsystems.
#include "api/handler.h"
#include "api/network_listener.h"
#include "api/network_marker.h"
#include "api/service.h"
#include "engine/scheduler.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  using namespace marvolin;
  StartupHooks hooks;
  hooks.schedule = schedule;
  hooks.tick = tick;
  hooks.stop = stop;
  hooks.handler = handler;
  hooks.markNetwork = markNetwork;
  hooks.setNetwork = setNetwork;
  hooks.sweep = sweep;
  return runMarvolin(argc, argv, hooks);
}
