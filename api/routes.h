// The keyed routes of the dashboard API that act on the engine. Each is called by the handler
// after every gate passed, with the engine lock held.
#pragma once

#include <string_view>

#include "api/http_message.h"
#include "engine/engine.h"

namespace marvolin {

// The marks a request receives before routing.
struct RequestMarks {
  bool extension = false;  // sent by the browser extension
  bool local = false;      // names the engine by its exact loopback address
};

// "/api/do": one command, run for the dashboard or, for a request marked extension, for "Chrome".
void doRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks);
// "/api/setup": starts the video tool setup, only for the dashboard page itself.
void setupRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks);

}  // namespace marvolin
