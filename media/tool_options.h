// Which options the installed media tool offers, and which release it is: releases differ, and an
// option the tool does not know makes it refuse the whole run.
#pragma once

#include <string>

#include "base/context.h"

namespace marvolin {

struct ToolOptions {
  bool jsRuntimes = false;   // "--js-runtimes": which program runs site scripts (newer releases only)
  bool noPluginDirs = true;  // "--no-plugin-dirs": Debian 12's own yt-dlp (2023.03) refuses it
  std::string version;       // what "--version" printed, such as "2025.04.30"; "" when unknown
};

// The options that the installed yt-dlp lists in its help, and its version. Asked once per
// installed program (a setup that puts another one on the search path is asked again); while it
// cannot be asked, the answer is the default above.
ToolOptions offeredOptions(const Context& ctx);

// The version of the yt-dlp on the search path as it was last asked, without running anything:
// fit for the state document. "" when there is none or it was not asked yet; then one question
// is put to it in the background, so that a later call knows.
std::string knownToolVersion();

// Forgets every answer: a setup may have put another release in the same place.
void forgetToolOptions();

}  // namespace marvolin
