// The dial policy: every TCP connection of the HTTP client is opened here, never by libcurl, so
// that only public addresses are ever reached, whatever a redirect or a changed DNS answer says.
// Addresses are tried in rotation; one that failed to connect is tried last for 300 s.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/socket.h"
#include "transfer/net_errors.h"

namespace marvolin {

using Resolver =
    std::function<Result<std::vector<sockaddr_storage>>(const Context&, const std::string& host)>;

// The system resolver, on a thread of its own so that a stopped context need not wait for it.
Result<std::vector<sockaddr_storage>> systemResolve(const Context& ctx, const std::string& host);

struct DialPolicy {
  // Admit 127.0.0.0/8 and the benchmarking network 198.18.0.0/15 as well
  // (MARVOLIN_ALLOW_LOOPBACK=1: tests and benchmarks only). Every other
  // private, link-local or special address stays refused.
  bool allowLoopback = false;
  // Where host names are looked up; tests may give names several addresses.
  Resolver resolve = systemResolve;
  // The receive buffer of the new socket, set before connecting so that the first window offered
  // is already that small (a speed limit's bound); 0 leaves it to the system.
  int receiveBuffer = 0;
};

// A connected, non-blocking TCP socket and the address it reached.
struct Connection {
  int fd = -1;
  std::string ip;  // text form of the address
};

// Resolves `host`, keeps the admitted addresses and connects to one of them on `port`.
// Failures: a lookup error (wrapping errLookup), the context's own error, or
// "Cannot reach a public download server." when no address was kept or every try failed.
Result<Connection> dial(const Context& ctx, const std::string& host, int port, const DialPolicy& policy);

// True while `ip` counts as failed: its last failed connection attempt is less than 300 s old.
bool badAddress(const std::string& ip);

// True when the address may be dialed: a public unicast address, or loopback IPv4 when allowed.
bool admitted(const sockaddr* addr, const DialPolicy& policy);

}  // namespace marvolin
