// What the phone service keeps in memory about the phones it serves: the app key they must show,
// the registrations per network address and the pacing of its sweep. Owned by the Engine
// (`Engine::devices`); the service's routes and sweep (api/service.h) and the tick
// (engine/scheduler.h) use it, always with the engine lock held. The devices themselves are
// persisted in State "Devices".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace marvolin {

// Guarded by the engine lock, all of it; `appKey` is set once at start-up before any request.
struct Devices {
  std::string appKey;  // what "X-Marvolin-App" must carry to register; empty: any app may
  // Registration times (Unix ms) per network address, in memory only.
  std::map<std::string, std::vector<std::int64_t>> registered;
  std::int64_t since = 0;  // the service's first sweep since start: no phone counts unseen before
  int sweepTick = 0;       // the ticks counted towards the next sweep
};

}  // namespace marvolin
