// What one request to the tools' proxy asks for, judged before anything is dialed: the run's
// credentials first, then a target the proxy carries: a tunnel (CONNECT host:port), or a
// plain-HTTP request in absolute form, forwarded in origin form without the proxy's own headers.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace marvolin {

// The longest request head the proxy reads; a longer one is refused.
constexpr std::size_t kProxyHeadLimit = 64 * 1024;

// Where a request goes and what the proxy sends there first.
struct ProxyTarget {
  std::string host;     // as the request named it (an IPv6 address without brackets); the dial policy
                        // judges whatever it resolves to
  int port = 0;
  bool tunnel = false;  // CONNECT: once connected, bytes are relayed as they are, both ways
  std::string head;     // plain HTTP: the request head for the origin, ending in an empty line
};

// Why a request is not carried: the status and reason phrase of the answer.
struct ProxyRefusal {
  int status = 400;
  std::string reason = "Bad Request";
};

using ProxyVerdict = std::variant<ProxyTarget, ProxyRefusal>;

// The token of "Proxy-Authorization: Basic TOKEN" that carries `user` and `secret`.
std::string basicToken(std::string_view user, std::string_view secret);

// Judges `head`, a complete request head up to and including its empty line. A head that does not
// parse is a 400; one without the credentials whose token is `token` a 407, whatever else it asks.
ProxyVerdict judgeProxyRequest(std::string_view head, std::string_view token);

// The answer sent for a refusal: the status line, the challenge with a 407, and no body.
std::string refusalAnswer(const ProxyRefusal& refusal);

}  // namespace marvolin
