// The tools that a setup installs, in their order, when each counts as missing, and the command
// line that installs one with a given package manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/setup.h"

namespace marvolin {

// "deno", "ffmpeg", "yt-dlp", "aria2": the order in which a setup walks them.
const std::vector<std::string>& setupTools();

// The tool must be installed: "ffmpeg" also without ffprobe. With "APT", which has no Deno
// package, the script runtime counts as present when either Deno or Node.js is found.
bool toolMissing(const std::string& tool, const std::string& manager, const ToolLookup& has);

struct PackageCommand {
  std::string program;
  std::vector<std::string> args;
};

// How `installer` installs `tool`; nothing when its manager is not one we know. The package
// name is the last argument.
std::optional<PackageCommand> installCommand(const Installer& installer, const std::string& tool);

// APT with `args`, through "sudo" unless the process may install by itself.
PackageCommand aptCommand(const Installer& installer, std::vector<std::string> args);

}  // namespace marvolin
