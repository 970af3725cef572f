// The HTTP/1.1 server: one listening IPv4 socket, one thread per connection over one reactor
// that every server of the process shares, a cap on connections with room kept for the
// computer's own 127.0.0.1, time limits on reading requests and a floor on the pace of their
// bodies, a cap on the requests one client has in progress, a body cap chosen by the handler per
// request, responses streamed from files, and a shutdown that waits a bounded time for the
// requests in progress. Any number of servers may run side by side (the loopback and the network
// listener).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "api/http_message.h"
#include "base/context.h"
#include "base/error.h"

namespace marvolin {

struct HttpLimits {
  Clock::duration headers = std::chrono::seconds(5);   // from a request's first byte to its last header
  Clock::duration request = std::chrono::seconds(20);  // from a request's first byte to its last body byte
  Clock::duration idle = std::chrono::seconds(45);     // between requests on one connection
  // A body must begin within `bodyStart` of its head and from then on arrive at `bodyRate` bytes
  // a second on average at least; a slower client is cut off.
  Clock::duration bodyStart = std::chrono::seconds(5);
  std::size_t bodyRate = 2048;
  // Requests one client may have in progress at once (the computer's own 127.0.0.1 has no such
  // limit); the one beyond gets 503.
  std::size_t busyPerClient = 16;
  // Connections only peers at 127.0.0.1 may take, so that the dashboard on the computer always
  // finds room however many connections the network holds open.
  std::size_t keptForLoopback = 16;
  // Connections held open at most (fewer when the process has few descriptors); at the cap the
  // one that has waited longest for its next request is closed to make room for a newcomer.
  std::size_t connections = 256;
};

class HttpServer {
 public:
  // Opens the listening socket on the IPv4 address `host` and `port` (0 picks a free port).
  // Connections wait in the backlog until `start`. The error reads like
  // "listen tcp 127.0.0.1:17839: bind: address already in use".
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& host, int port);
  ~HttpServer();  // shuts down without waiting if still serving
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;

  // Serves every connection with `handler` on a thread of its own. `onFailure` is called, from the
  // server's thread, when accepting connections fails for good (not at shutdown).
  void start(std::shared_ptr<HttpHandler> handler, std::function<void(const Error&)> onFailure,
             HttpLimits limits = {});

  // Stops accepting at once and closes idle connections; waits up to `limit` for the requests in
  // progress to be answered. Connections still open then are cut off and left to end on their
  // own. False when the limit was reached.
  bool shutdown(Clock::duration limit);

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace marvolin
