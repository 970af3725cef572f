// Start-up and the main loop: options, search path, listening, the engine, the HTTP server, the
// printed dashboard address, the one-second loop and the orderly shutdown.
#pragma once

#include <functional>
#include <memory>

#include "api/http_message.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// What the rest of the engine plugs into start-up (filled by app/main.cpp).
struct StartupHooks {
  std::function<void(Engine&)> schedule;  // once after the address is printed, engine lock held
  std::function<void(Engine&)> tick;      // once a second, without the lock
  std::function<void(Engine&)> stop;      // at shutdown, without the lock: ends every run and saves
  std::function<std::unique_ptr<HttpHandler>(Engine&)> handler;  // the dashboard handler
  // Optional. Switches phone access from the network on or off, engine lock held. At start-up its
  // error is only logged; the "settings" action calls it too.
  std::function<Result<>(Engine&, bool on)> setNetwork;
  // Optional. In service mode, clears out old phone jobs once a minute from the tick, lock held.
  std::function<void(Engine&)> sweep;
  // Optional. In service mode, wraps the handler so that requests from the network are marked.
  std::function<std::unique_ptr<HttpHandler>(std::unique_ptr<HttpHandler>)> markNetwork;
};

// Runs the engine until it is told to stop; returns the process's exit status (0 after an orderly
// shutdown, 2 for a bad command line). Fatal start-up errors end the process with status 1.
int runMarvolin(int argc, char** argv, const StartupHooks& hooks);

}  // namespace marvolin
