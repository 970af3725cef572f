// Which options the installed media tool offers: releases differ, and an option the tool does not
// know makes it refuse the whole run.
#pragma once

#include "base/context.h"

namespace marvolin {

struct ToolOptions {
  bool jsRuntimes = false;   // "--js-runtimes": which program runs site scripts (newer releases only)
  bool noPluginDirs = true;  // "--no-plugin-dirs": Debian 12's own yt-dlp (2023.03) refuses it
};

// The options that the installed yt-dlp lists in its help. Asked once per installed program (a
// setup that puts another one on the search path is asked again); while it cannot be asked, the
// answer is the default above.
ToolOptions offeredOptions(const Context& ctx);

}  // namespace marvolin
