#include "platform/path_rules.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"

namespace marvolin {

std::string withSlashes(std::string_view path) { return std::string(path); }

std::size_t rootLength(std::string_view slashed) { return !slashed.empty() && slashed.front() == '/' ? 1 : 0; }

bool isAbsolutePath(std::string_view path) { return rootLength(path) > 0; }

Result<std::string> fullPath(std::string_view path) {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return fail(systemErrorText("getwd", ".", errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data()) + "/" + std::string(path);
}

}  // namespace marvolin
