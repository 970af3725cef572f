// The dashboard's request handler: security headers, the local and extension marks, the
// origin, method and key gates, and the routes under "/api/".
#pragma once

#include <memory>

#include "api/http_message.h"
#include "engine/engine.h"

namespace marvolin {

// The handler for every request of the loopback listener, bound to `e` and the embedded files.
std::unique_ptr<HttpHandler> handler(Engine& e);

}  // namespace marvolin
