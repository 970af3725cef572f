/*
 * Two nested checks on a header's name and value: foreignHeaderAllowed turns away four names in
 * any letter case, then leaves the rest to sendableHeader.
 */
#include "transfer/request_headers.h"

#include <algorithm>

#include "base/text.h"

namespace marvolin {

namespace {

// The token characters of RFC 9110: letters, digits and "!#$%&'*+-.^_`|~".
bool tokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool sendableHeader(std::string_view name, std::string_view value) {
  // all_of accepts an empty name, hence the check before it. The explicit length 3 keeps the NUL
  // in the searched set.
  return !name.empty() && std::all_of(name.begin(), name.end(), tokenChar) &&
         value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool foreignHeaderAllowed(std::string_view name, std::string_view value) {
  for (std::string_view own : {"Host", "Content-Length", "Transfer-Encoding", "Connection"})
    if (equalFold(name, own)) return false;
  return sendableHeader(name, value);
}

}  // namespace marvolin
