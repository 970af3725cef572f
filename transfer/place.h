// Puts one finished file at one destination: a hard link when the file system allows it, otherwise
// an exclusive copy that is flushed to stable storage. Never replaces an existing file.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace marvolin {

// Success means `destination` exists with the content of `source`, which stays in place, and has
// the mode of a new file of the user (placedMode). When `destination` already exists the error is
// recognised by `alreadyExists`.
Result<> place(const Context& ctx, const std::string& source, const std::string& destination);

// place by a hard link alone: fails, and changes nothing, where the file system cannot give
// `source` a second name at `destination` (another volume).
Result<> placeByLink(const std::string& source, const std::string& destination);

bool alreadyExists(const Error& err);

}  // namespace marvolin
