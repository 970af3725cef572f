// What may go on the wire as a request header. Headers that come from outside the engine (the
// "http_headers" of a video description, written by whatever site the media tool looked at) are
// judged here before a request carries them.
#pragma once

#include <string_view>

namespace marvolin {

// A name that is an HTTP token and a value without CR, LF or NUL: written as "name: value" it is
// exactly one header line.
bool sendableHeader(std::string_view name, std::string_view value);

// A sendable header that does not touch how the request is framed or routed: "Host",
// "Content-Length", "Transfer-Encoding" and "Connection" are the engine's own.
bool foreignHeaderAllowed(std::string_view name, std::string_view value);

}  // namespace marvolin
