/*
 * Derives start-up settings from the environment: extendSearchPath gathers the folders and changes
 * "PATH", while the joining and the choice of port depend on their arguments alone.
 */
#include "app/startup_env.h"

#include "base/number.h"
#include "platform/path.h"
#include "platform/system.h"

namespace marvolin {

std::string extendedSearchPath(std::string_view path, std::string_view toolsDir, std::string_view linksDir,
                               char separator) {
  std::string out;
  for (std::string_view part : {toolsDir, path, linksDir}) {
    if (part.empty()) continue;
    // Goes only between kept parts: with ':' the parts "/t", "" and "/l" give "/t:/l".
    if (!out.empty()) out.push_back(separator);
    out.append(part);
  }
  return out;
}

void extendSearchPath() {
  std::string self = selfPath();
  // An unknown program path leaves `tools` empty, so no relative "tools" folder gets in.
  std::string tools = self.empty() ? "" : joinPath(dirName(self), "tools");
  setEnv("PATH", extendedSearchPath(getEnv("PATH"), tools, packageLinksDir(), pathListSeparator()));
}

int servicePort(int option, std::string_view portVariable) {
  auto value = parseNumber<int>(portVariable);
  return value && *value > 0 ? *value : option;
}

}  // namespace marvolin
