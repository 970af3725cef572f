#include "media/setup_apt.h"

#include <chrono>
#include <optional>
#include <sstream>
#include <vector>

#include "base/number.h"
#include "platform/path.h"

namespace marvolin {

namespace {

// How long a setup waits for APT to read its lists, or to say what it offers.
constexpr auto listsLimit = std::chrono::minutes(10);
constexpr auto askLimit = std::chrono::minutes(2);

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// A pin priority: a whole number, which may be negative.
std::optional<int> priority(const std::string& s) { return parseNumber<int>(s); }

// One version of the version table, with the priority APT gives it and the release of its first
// source that is an archive (not the local status file).
struct Offered {
  int priority = 0;
  std::string release;
};

}  // namespace

std::string newestRelease(const std::string& policy) {
  // The table lists the versions newest first, each followed by its sources, one more deeply
  // indented line each: "500 http://deb.debian.org/debian bookworm/main amd64 Packages".
  std::vector<Offered> versions;
  std::istringstream in(policy);
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = fields(line);
    if (f.empty()) continue;
    if (!table) {
      // The table's heading is the first indented line that ends with its colon, without a value
      // after it; its words differ by language.
      table = line[0] == ' ' && line.back() == ':';
      continue;
    }
    if (f[0] == "***") f.erase(f.begin());  // marks the installed version
    if (auto pin = f.size() == 2 ? priority(f[1]) : std::nullopt) {  // "VERSION PRIORITY"
      versions.push_back({*pin, ""});
    } else if (!versions.empty() && versions.back().release.empty() && f.size() >= 4 && priority(f[0])) {
      std::string dist = f[2];
      auto slash = dist.find('/');
      if (slash != std::string::npos && slash > 0 && dist.substr(0, slash) != ".")
        versions.back().release = dist.substr(0, slash);
    }
  }
  // APT's own pick for a package not yet installed: the highest priority, the newest among equals.
  const Offered* newest = nullptr;
  const Offered* pick = nullptr;
  for (const auto& v : versions) {
    if (v.priority < 100) continue;
    if (!newest) newest = &v;
    if (!pick || v.priority > pick->priority) pick = &v;
  }
  return newest && newest != pick ? newest->release : "";
}

void refreshPackageLists(const Installer& installer) {
  if (installer.manager != "APT") return;
  PackageCommand update = aptCommand(installer, {"update"});
  (void)installer.run(Context().childWithTimeout(listsLimit), update.program, update.args);
}

void preferNewestRelease(const Installer& installer, const std::string& tool, PackageCommand& command) {
  if (installer.manager != "APT" || tool != "yt-dlp" || !installer.ask || command.args.empty()) return;
  const std::string& package = command.args.back();
  auto policy = installer.ask(Context().childWithTimeout(askLimit),
                              joinPath(dirName(installer.path), "apt-cache"), {"policy", package});
  if (!policy) return;
  if (std::string release = newestRelease(*policy); !release.empty())
    command.args.insert(command.args.end() - 1, {"-t", release});
}

}  // namespace marvolin
