// Marks in the wrap chain of a request error that tell fetch which sentence the user sees.
#pragma once

#include "base/error.h"

namespace marvolin {

extern const Error errLookup;    // the host name did not resolve
extern const Error errTimedOut;  // a handshake, the wait for response headers or a read timed out

}  // namespace marvolin
