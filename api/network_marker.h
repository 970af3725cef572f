// In service mode the engine listens on every interface: requests from other machines must not
// pass for the local user just because they name the engine by its loopback address.
#pragma once

#include <memory>

#include "api/http_message.h"

namespace marvolin {

// Wraps `inner` so that every request that does not come from the loopback interface, or that
// comes through a hosting proxy (it carries "Fly-Client-IP"), reaches it marked as a network request.
std::unique_ptr<HttpHandler> markNetwork(std::unique_ptr<HttpHandler> inner);
// Wraps `inner` so that every request reaches it marked as a network request: the handler of the
// network listener, where nothing comes from the local user.
std::unique_ptr<HttpHandler> markEveryRequest(std::unique_ptr<HttpHandler> inner);

}  // namespace marvolin
