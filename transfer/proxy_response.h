// The head of an origin's answer to a request the tools' proxy forwarded, as the client gets it:
// the origin's own connection headers give way to "Connection: close", so that the client never
// sends a second request down a connection that leads to the first request's origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// `head` is a complete response head up to and including its empty line. Nothing when it does
// not parse. An interim answer (1xx) passes unchanged: the final one follows it.
std::optional<std::string> closingResponseHead(std::string_view head);

// True when `head` (a complete response head) is an interim answer.
bool interimResponse(std::string_view head);

}  // namespace marvolin
