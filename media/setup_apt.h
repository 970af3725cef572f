// What a setup with APT does beyond installing: it reads the package lists afresh first, and takes
// yt-dlp from the newest release the configured sources offer (Debian's own is years behind the
// video sites; its backports are not).
#pragma once

#include <string>

#include "media/setup.h"
#include "media/setup_packages.h"

namespace marvolin {

// The release to name with "-t" so that APT installs the newest version that `policy` (the output
// of "apt-cache policy PACKAGE") lists, or "" when APT would pick that version by itself or the
// output names no such release. Versions with a priority below 100 (sources that are never to be
// used by themselves, such as experimental) do not count.
std::string newestRelease(const std::string& policy);

// Runs "apt-get update" before a setup's first installation. Its failure is not the setup's: the
// lists already there may do, and the installation says whether they did.
void refreshPackageLists(const Installer& installer);

// Points `command`, which installs `tool`, at the release that holds its newest version, where
// that is not APT's own pick. Only yt-dlp, whose older releases no longer read the sites.
void preferNewestRelease(const Installer& installer, const std::string& tool, PackageCommand& command);

}  // namespace marvolin
