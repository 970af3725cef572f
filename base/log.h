// The standard logger: a date and time prefix, then the text, on standard error.
#pragma once

#include <string_view>

namespace marvolin {

void logLine(std::string_view text);
// Logs `text` and ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view text);

}  // namespace marvolin
