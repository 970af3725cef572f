// The HTTP/3 pool: which hosts offered HTTP/3, which of them failed lately, and eight HTTP/3
// clients that take the requests in turn, so that the streams of one download spread over several
// QUIC connections. It only ever speeds a download up: a request that fails here is sent again over
// HTTP/1.1 by the caller, and its host is left to HTTP/1.1 for ten minutes. Its own lock; nothing
// of it is persisted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "transfer/client.h"
#include "transfer/response.h"

namespace marvolin {

class QuicPool {
 public:
  // `clients` take the requests in turn; with none, no request goes over HTTP/3.
  QuicPool(std::vector<std::shared_ptr<HttpClient>> clients, bool on);

  // Should this request go over HTTP/3? Only an "https" request to a host that offered it and has
  // not failed in the last 600 s, while the switch is on.
  bool usable(const OutgoingRequest& request);
  // Sends the request with the next client. A failure that is not the context's own marks the host.
  Result<Response> doRequest(const Context& ctx, const OutgoingRequest& request);
  // Notes an offer of HTTP/3 in a response that came over HTTP/1.1 for an "https" request.
  void learn(const Response& response);
  // Leaves the host of `url` to HTTP/1.1 for 600 s: a request to it failed here, or the body of
  // an answer that came over HTTP/3 fell silent.
  void noteFailed(const std::string& url);

  // State "HTTP3": takes effect for the next request.
  void setOn(bool on) { on_.store(on); }
  bool on() const { return on_.load(); }
  // Whether any request can go over HTTP/3 here: false when libcurl has no HTTP/3, so that the
  // switch can be shown as the wish it then is.
  bool available() const { return !clients_.empty(); }

  // The clock of the failure memory; tests replace it.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };

 private:
  std::vector<std::shared_ptr<HttpClient>> clients_;
  std::atomic<std::uint32_t> next_{0};
  std::atomic<bool> on_;
  std::mutex mu_;                                    // guards the two maps
  std::map<std::string, bool> offers_;               // hosts that offered HTTP/3; never removed
  std::map<std::string, Clock::time_point> failed_;  // when a request to the host last failed here
};

// Whether the libcurl in use speaks HTTP/3 at all.
bool http3Available();

// The engine's pool: eight HTTP/3 clients with `options` (the engine's dial policy, redirect check
// and trusted roots), none when libcurl has no HTTP/3; switched on when `on`.
std::shared_ptr<QuicPool> makeQuicPool(ClientOptions options, bool on);

}  // namespace marvolin
