// What a run of aria2c needs from "out" to go on from the data an earlier run left there.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// True when `bytes` is a whole aria2c control file: every field its own lengths announce, and
// nothing after them. aria2c refuses to start from one cut short (a full disk leaves it empty).
bool wholeControlFile(std::string_view bytes);

// Readies "out" for the next run: removes control files that are not whole, and answers whether
// some data there is then left without one. aria2c must then check that data's pieces against the
// torrent's hashes to keep them; otherwise it would start that data again from nothing.
Result<bool> prepareResume(const std::string& out);

}  // namespace marvolin
