// The end of a torrent job: what aria2c left in its output folder is placed in the download folder.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "engine/engine.h"

namespace marvolin {

// Places the results in `out` (aria2c's control files, ".torrent" files and hidden entries are not
// results): one plain file through `finish`, one folder as that folder, several entries as one
// folder named after the job, under the first free name "name", "name (2)", ... Only plain files
// and folders reach the download folder. A placed folder carries the job's mark
// (engine/placed_tree.h), and one that must be copied (another volume) is copied whole under the
// job's staged name first.
// Success records Name, Dir, Size and Done; the job's work folder and the mark stay until the
// finished record is saved (engine/finishing.h).
Result<> finishTorrent(Engine& e, const Context& ctx, const JobPtr& job, const std::string& out);

}  // namespace marvolin
