#include "media/setup_packages.h"

#include <map>

namespace marvolin {

namespace {

struct Packages {
  const char* winget;
  const char* apt;
};

// Debian ships no Deno, so its script runtime row installs Node.js.
const std::map<std::string, Packages>& packages() {
  static const std::map<std::string, Packages> table = {
      {"deno", {"DenoLand.Deno", "nodejs"}},
      {"ffmpeg", {"Gyan.FFmpeg", "ffmpeg"}},
      {"yt-dlp", {"yt-dlp.yt-dlp", "yt-dlp"}},
      {"aria2", {"aria2.aria2", "aria2"}},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& setupTools() {
  static const std::vector<std::string> order = {"deno", "ffmpeg", "yt-dlp", "aria2"};
  return order;
}

bool toolMissing(const std::string& tool, const std::string& manager, const ToolLookup& has) {
  if (tool == "deno") return !has("deno") && (manager != "APT" || !has("node"));
  if (tool == "ffmpeg") return !has("ffmpeg") || !has("ffprobe");
  if (tool == "aria2") return !has("aria2c");
  return !has(tool);
}

std::optional<PackageCommand> installCommand(const Installer& installer, const std::string& tool) {
  const Packages& p = packages().at(tool);
  // WinGet asks in its console to accept the source's and the package's terms, a console that the
  // dashboard's user may never look at: the setup would wait there while the panel says running.
  if (installer.manager == "WinGet")
    return PackageCommand{installer.path,
                          {"install", "--exact", "--id", p.winget, "--source", "winget", "--accept-package-agreements",
                           "--accept-source-agreements", "--disable-interactivity"}};
  if (installer.manager == "APT") return aptCommand(installer, {"install", "-y", p.apt});
  return std::nullopt;
}

PackageCommand aptCommand(const Installer& installer, std::vector<std::string> args) {
  if (installer.admin) return PackageCommand{installer.path, std::move(args)};
  args.insert(args.begin(), installer.path);
  return PackageCommand{"sudo", std::move(args)};
}

}  // namespace marvolin
