// What an HTTP/1.1 answer says about HTTP/3: an "Alt-Svc" offer of h3 on the same host and port.
#pragma once

#include <string>

#include "transfer/response.h"

namespace marvolin {

// True when one "Alt-Svc" value of `r` holds h3=":PORT" with `port` written as digits. Other
// protocol tokens (h3-29), offers of another host and parameters such as ma are not looked at.
bool offersHttp3(const Response& r, const std::string& port);

}  // namespace marvolin
