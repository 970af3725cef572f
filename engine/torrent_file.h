// Torrent files handed to the engine as they are (a .torrent dropped on the dashboard): what they
// name, and where a job keeps its own for aria2c.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "platform/path.h"

namespace marvolin {

// The name a torrent file gives its content: the "name" of the "info" dictionary of its bencoded
// metainfo. An error for anything that is not one complete metainfo dictionary of that form.
Result<std::string> torrentName(std::string_view metainfo);

// Where a job added from a torrent file keeps that file: in its work folder.
inline std::string torrentFilePath(const Engine& e, const std::string& id) {
  return joinPath(e.jobDir(id), "source.torrent");
}

}  // namespace marvolin
