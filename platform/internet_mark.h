// The mark that a downloaded file came from the internet, which the system's protections read
// (SmartScreen, Office's protected view): on Windows the alternate data stream "Zone.Identifier",
// the Mark of the Web, as browsers write it. Other systems keep no such mark.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace marvolin {

// Gives `path` the mark whose text is `zoneIdentifier`. Where the system keeps no mark, or the
// volume holds no alternate streams (FAT, exFAT), nothing is written and the result is an error
// only in the second case.
Result<> markFromInternet(const std::string& path, std::string_view zoneIdentifier);

}  // namespace marvolin
