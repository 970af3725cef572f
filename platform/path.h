// Path names as text: lexical cleaning, absolute paths and the test for one plain name.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// The shortest path naming the same file by lexical processing alone: no "." elements, no ".."
// after a real element, no doubled or trailing separators. An empty path gives ".".
std::string cleanPath(std::string_view path);
bool isAbsolutePath(std::string_view path);
// `path` made absolute against the working folder, then cleaned.
Result<std::string> absolutePath(std::string_view path);
std::string joinPath(std::string_view dir, std::string_view name);
// All but the last element of `path`, cleaned ("." when there is no folder part).
std::string dirName(std::string_view path);
// The last element of `path` ("." for an empty path).
std::string baseName(std::string_view path);
// True when `name` is one plain path element: not empty, not "." or "..", no separator, no NUL.
// Names that come from outside are checked with it before they are joined to a folder.
bool isPlainName(std::string_view name);

}  // namespace marvolin
