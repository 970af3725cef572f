// The steps of the phone service behind `serve` (api/service.h).
#pragma once

#include <string>

#include "api/http_message.h"
#include "engine/engine.h"

namespace marvolin {

// The address a registration counts against: the client's own address that a hosting proxy in
// front of the service reports in "Fly-Client-IP", else the connection's peer.
std::string networkAddress(const HttpRequest& req);
// "/api/register": takes the engine lock itself.
void registerDevice(Engine& e, const HttpRequest& req, HttpResponse& res);
// "/api/do" for the device `id`. Engine lock held.
void deviceCommand(Engine& e, const std::string& id, const HttpRequest& req, HttpResponse& res);

}  // namespace marvolin
