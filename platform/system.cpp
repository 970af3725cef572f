#include "platform/system.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace marvolin {

Result<std::string> homeDir() {
  std::string home = getEnv("HOME");
  if (home.empty()) return fail("$HOME is not defined");
  return home;
}

std::string selfPath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

char pathListSeparator() { return ':'; }

std::string platformName() { return "linux"; }

std::string packageLinksDir() { return ""; }

std::string getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

void setEnv(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

}  // namespace marvolin
