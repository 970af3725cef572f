// The keyed routes of the dashboard API that act on the engine. Each is called by the handler
// after every gate passed, with the engine lock held unless it says otherwise.
#pragma once

#include <cstddef>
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
// The largest torrent file "/api/torrent" takes: metainfo of the largest torrents stays far below.
inline constexpr std::size_t torrentBodyLimit = 8 << 20;

// "/api/torrent": a torrent file as the request body becomes a torrent job. Called without the
// engine lock, which it takes once the file is in the new job's work folder.
void torrentRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks);
// "/api/setup": starts the video tool setup, only for the dashboard page itself.
void setupRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks);

}  // namespace marvolin
