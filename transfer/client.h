// The shared HTTP/1.1 client of all downloads: one connection cache for the whole process, every
// connection opened by the dial policy, every redirect judged by our own check, bodies as sent
// (no transparent compression), HTTP/2 never.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "transfer/dial.h"
#include "transfer/response.h"

namespace marvolin {

// Judges the next hop of a redirect chain; `via` holds the earlier requests, oldest first.
// An error stops the chain and fails the request.
using RedirectCheck =
    std::function<Result<>(const OutgoingRequest& next, const std::vector<OutgoingRequest>& via)>;

struct ClientLimits {
  // Requests that use a connection to one host at once: the 64 range streams of every job together,
  // and room beside them for the requests that take no range slot (probes, mirror probes, single
  // streams), so that these need not wait for a range to end. A request beyond that waits.
  int hostConnections = 80;
  Clock::duration handshake = std::chrono::seconds(12);  // the TLS handshake of a new connection
  Clock::duration headWait = std::chrono::seconds(25);   // from sending the request to the head
};

struct ClientOptions {
  DialPolicy dial;
  RedirectCheck checkRedirect;
  ClientLimits limits;
  // HTTP/3 only: QUIC connections to the addresses that dialQUIC admits.
  bool http3 = false;
  std::string caFile;  // extra trusted roots (PEM) beside the system's; "" for none
  // Transfer threads; 0 for as many as the machine's cores make worth it (see loopCount).
  std::size_t loops = 0;
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends a GET request under `ctx`, following redirects. Any status is a response; a failure means
  // no response came (the error may wrap errLookup or errTimedOut). Stopping `ctx` ends the request
  // and its body at once. Bodies must not outlive the client (the engine's lives as long as it).
  Result<Response> send(const Context& ctx, OutgoingRequest request);

  // The policy every connection of this client obeys; the tools' proxy dials by the same one.
  const DialPolicy& dialPolicy() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The engine's client: the settings every download uses, the redirect check `redirects`, the extra
// roots of MARVOLIN_CA_FILE, and loopback origins admitted only when MARVOLIN_ALLOW_LOOPBACK is "1".
std::shared_ptr<HttpClient> makeHttpClient();

// What every client of the engine starts from: those two variables, read once, and `redirects`.
ClientOptions engineClientOptions();

}  // namespace marvolin
