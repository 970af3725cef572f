// The embedded dashboard files as a request handler: "/" gives index.html, "/NAME" the file of
// that name, anything else 404 "404 page not found". Every answer carries the security headers.
// It is the engine's whole handler until the dashboard API is wired in, and the file server
// inside that API afterwards.
#pragma once

#include <memory>

#include "api/http_message.h"

namespace marvolin {

std::unique_ptr<HttpHandler> staticHandler();

}  // namespace marvolin
