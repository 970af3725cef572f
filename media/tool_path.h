// Paths as the media tool prints them.
#pragma once

#include <string_view>

namespace marvolin {

// The last element of a printed path, whichever separator the tool's system uses ("/" or "\").
inline std::string_view lastPrintedElement(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace marvolin
