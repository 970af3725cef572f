#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace marvolin {

void logLine(std::string_view text) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view text) {
  logLine(text);
  std::fflush(stdout);
  // _Exit, not exit: other threads may still be running, and static destructors must not race them.
  std::_Exit(1);
}

}  // namespace marvolin
