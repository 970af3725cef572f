// The capture routes "/api/import" and "/api/import-done", which the browser extension uses to
// upload what it records while a video plays.
#pragma once

#include <string_view>

#include "api/http_message.h"
#include "engine/engine.h"

namespace marvolin {

bool isCaptureRoute(std::string_view path);

// Answers one capture request whose method and key the handler has checked. Takes the engine
// lock itself; `local` is the request's local mark.
void captureRoute(Engine& e, HttpResponse& res, const HttpRequest& req, bool local);

}  // namespace marvolin
