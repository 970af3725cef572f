// Torrent files and magnet links, downloaded by the external BitTorrent client aria2c.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// The runner of the "torrent" mode: one aria2c run in the folder "out" of the job's work folder,
// its summary lines turned into the job's progress, and on success the result placed. A stop
// ends aria2c and leaves "out" as it is, so the next run continues from there.
Result<> torrent(Engine& e, const Context& ctx, const JobPtr& job);

}  // namespace marvolin
