// The file name a server suggests in "Content-Disposition", in its plain form (filename="a.txt") or
// its extended form (filename*=UTF-8''%E2%82%AC.txt, also split into numbered continuations).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// The "filename" parameter when the value parses as a disposition with parameters; a decodable
// extended form wins over the plain one. Nothing when the value does not parse or has no name.
std::optional<std::string> dispositionName(std::string_view value);

}  // namespace marvolin
