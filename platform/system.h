// Facts about the machine and the process: the user's home folder, the program's own path, the
// environment and the names that differ between operating systems.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace marvolin {

// The user's home folder; an error when the system does not say.
Result<std::string> homeDir();
// The absolute path of the running program's file, or "" when it is not known.
std::string selfPath();
// The separator between the folders of the search path "PATH".
char pathListSeparator();
// The operating system's name as the state document shows it: "linux", "windows", "darwin".
std::string platformName();
// The folder in which the package manager places its command links, added at the end of the
// search path; "" where there is no such folder.
std::string packageLinksDir();

// The arguments after the program's name, in UTF-8, from the `argc` and `argv` that main got.
// Windows' C runtime gives argv in the ANSI code page, which loses every character beyond it:
// there they come from the wide command line instead.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The value of an environment variable, "" when it is not set.
std::string getEnv(const std::string& name);
// Sets an environment variable for this process and the programs it starts. Only before other
// threads exist: the C library's environment is not safe to change while others read it.
void setEnv(const std::string& name, const std::string& value);

}  // namespace marvolin
