// What the guards of video-site lookups remember (media/pacing.h): the slot of the latest lookup
// and the end of the window in which sites ask for proof of a real viewer. Owned by the Engine
// (`MediaHost::pacing`); the video jobs and the runner read and move it.
#pragma once

#include <cstdint>
#include <mutex>

namespace marvolin {

struct Pacing {
  std::mutex gate;              // own lock, held only to reserve the next lookup slot
  std::int64_t lastLookup = 0;  // the latest reserved lookup slot (Unix ms); guarded by `gate`
  // Until when video sites are taken to ask for proof of a real viewer (Unix ms); engine lock.
  std::int64_t blocked = 0;
};

}  // namespace marvolin
