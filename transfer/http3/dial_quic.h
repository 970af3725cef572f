// How the HTTP/3 clients of the pool reach a host: the same address rules as every TCP connection
// of the engine, applied to the UDP side. libcurl opens and connects the QUIC sockets itself, so
// the addresses kept here are pinned for it and each socket is checked again as it is opened.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "transfer/dial.h"

namespace marvolin {

// Resolves `host` and keeps, in the resolver's order, the addresses that `policy` admits, as text.
// libcurl tries them in turn with a full handshake each, bounded by the handshake time-out.
// Failures: the lookup error (wrapping errLookup), the context's error, or "Cannot reach a public
// download server over QUIC." when no address is admitted.
Result<std::vector<std::string>> dialQUIC(const Context& ctx, const std::string& host,
                                          const DialPolicy& policy);

}  // namespace marvolin
