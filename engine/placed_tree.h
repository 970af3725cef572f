// A torrent's folder placed in the download folder: the mark that tells it for its job's own
// until the job's finished record is saved, and what placing leaves out of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvolin {

// aria2c's control files, which never belong to a result.
bool isControlFile(const std::string& name);

// The empty file, at the top of the folder `placed`, that marks it as placed by job `id`: it is
// named like the job's staged copy (transfer/finish.h) and hidden like it.
std::string placedMarker(const std::string& placed, const std::string& id);

// The name of the folder in `folder` that carries job `id`'s mark, if any.
std::optional<std::string> placedFolderOf(const std::string& folder, const std::string& id);

// Drops what must not stay in the placed tree (control files, links and other special entries)
// and adds up the rest.
std::int64_t tidyAndMeasure(const std::string& target);

// The bytes of the files in the folder `placed` while it holds only plain files and folders, as
// placing left it; nothing when it holds anything else (a link) or cannot be walked.
std::optional<std::int64_t> plainTreeSize(const std::string& placed);

}  // namespace marvolin
