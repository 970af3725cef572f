// What start-up takes from the environment: the extended search path for the external tools and
// the port that a hosting platform assigns in service mode.
#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// The search path `path` with `toolsDir` (the "tools" folder beside the program) first and
// `linksDir` (the package manager's command links) last; empty parts are left out, so that the
// result never names the working folder by an empty entry.
std::string extendedSearchPath(std::string_view path, std::string_view toolsDir, std::string_view linksDir,
                               char separator);
// Sets "PATH" for this process and its programs as above. Before other threads exist.
void extendSearchPath();

// The dashboard port in service mode: `portVariable` ("PORT") when it is a whole number above 0,
// else the `port` option.
int servicePort(int option, std::string_view portVariable);

}  // namespace marvolin
