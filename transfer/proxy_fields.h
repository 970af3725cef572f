// The header fields that the tools' proxy passes on from one hop to the next, in either direction:
// all but those that concern the hop itself ("Connection", "Keep-Alive", "Proxy-Connection", the
// names a "Connection" field lists, and those the caller names). The body's framing always passes,
// since the body is relayed as it comes.
#pragma once

#include <boost/beast/http/fields.hpp>
#include <initializer_list>
#include <string>
#include <string_view>

namespace marvolin {

// The passed fields as "Name: value" lines, each ending in CR LF, in their order.
std::string passedFields(const boost::beast::http::fields& fields, std::initializer_list<std::string_view> alsoDropped);

}  // namespace marvolin
