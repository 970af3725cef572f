// Which options the installed media tool offers: releases differ, and an option the tool does not
// know makes it refuse the whole run.
#pragma once

#include "base/context.h"

namespace marvolin {

// The installed yt-dlp lists "--js-runtimes" in its help. Asked once per installed program (a
// setup that puts another one on the search path is asked again); false while it cannot be asked.
bool offersJsRuntimes(const Context& ctx);

}  // namespace marvolin
