// Whether a downloaded file is media at all: a server may answer a media link with nothing, or
// with a web page, and the file must not be placed as a video.
#pragma once

#include <string>

#include "base/context.h"

namespace marvolin {

// `path` is a non-empty regular file in which ffprobe finds at least one stream. Without ffprobe
// only its size is looked at.
bool holdsMedia(const Context& ctx, const std::string& path);

}  // namespace marvolin
