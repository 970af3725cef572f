// How this system writes paths, for the lexical path functions. Internal to platform/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// `path` with every separator written as "/" (on Windows also "\" is one).
std::string withSlashes(std::string_view path);
// The length of the root that starts `slashed`: "/" here; on Windows "C:/", "//server/share/" or
// a lone "/" (the root of the working folder's drive). 0 for a relative path.
std::size_t rootLength(std::string_view slashed);
// `path`, which is not absolute, made absolute as the system does it, with slashes: against the
// working folder; on Windows also "/x" on the working folder's drive and "Z:" or "Z:x" against the
// working folder of drive Z.
Result<std::string> fullPath(std::string_view path);

}  // namespace marvolin
