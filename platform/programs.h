// Finding and starting external programs by name.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace marvolin {

// The full path of the program `name` on the search path "PATH" (an executable regular file),
// or "" when there is none. A name that contains a separator is checked as it is.
std::string findProgram(const std::string& name);

// The error of starting a program that is not on the search path.
Error programNotFound(const std::string& program);

// Starts `program` (looked up on the search path) with `args`, its standard streams on the null
// device, and does not wait for it; the finished process is reaped in the background.
Result<> startDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace marvolin
