// HTTP dates in the three forms a server may send: IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"),
// the obsolete RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form
// ("Sun Nov  6 08:49:37 1994").
#pragma once

#include <optional>
#include <string_view>

#include "base/clock.h"

namespace marvolin {

std::optional<WallClock::time_point> parseHttpDate(std::string_view text);

}  // namespace marvolin
