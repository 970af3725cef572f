#include "platform/path.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "platform/path_rules.h"

namespace marvolin {

std::string cleanPath(std::string_view raw) {
  std::string path = withSlashes(raw);
  std::size_t rootLen = rootLength(path);
  bool rooted = rootLen > 0;
  std::vector<std::string_view> kept;
  for (std::string_view element : split(std::string_view(path).substr(rootLen), '/')) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);  // a relative path may climb above its start
      }
      continue;  // ".." at the root stays at the root
    }
    kept.push_back(element);
  }
  std::string out = path.substr(0, rootLen);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out.empty() ? "." : out;
}

Result<std::string> absolutePath(std::string_view path) {
  if (isAbsolutePath(path)) return cleanPath(path);
  auto full = fullPath(path);
  if (!full) return fail(full.error());
  return cleanPath(*full);
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = withSlashes(dir);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string dirName(std::string_view raw) {
  std::string path = withSlashes(raw);
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return cleanPath(path.substr(0, slash + 1));
}

std::string baseName(std::string_view raw) {
  std::string slashed = withSlashes(raw);
  std::string_view path = slashed;
  std::size_t rootLen = rootLength(path);
  while (path.size() > std::max<std::size_t>(rootLen, 1) && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path.size() == rootLen) return std::string(path);
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace marvolin
