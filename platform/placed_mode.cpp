#include "platform/placed_mode.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/file.h"

namespace marvolin {

namespace {

constexpr unsigned kNewFileMode = 0666;
constexpr unsigned kUsualUmask = 022;

// umask(2) can only be read by setting it, which would race with files other threads create; the
// kernel shows it in /proc/self/status ("Umask:\t0022") instead.
unsigned currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Umask:")) continue;
    try {
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
    } catch (const std::exception&) {
      break;
    }
  }
  return kUsualUmask;
}

}  // namespace

unsigned placedMode() { return kNewFileMode & ~currentUmask(); }

Result<> givePlacedMode(const std::string& path) {
  if (::chmod(path.c_str(), placedMode()) != 0) return fail(systemError("chmod", path, errno));
  return {};
}

}  // namespace marvolin
