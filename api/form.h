// Fields of an "application/x-www-form-urlencoded" request body or query.
#pragma once

#include <string>
#include <string_view>

#include "api/http_message.h"

namespace marvolin {

// The first value of field `name` in the urlencoded body of `req`, or "" when the body is of
// another type, was too large to read, or has no such field. Pairs that do not decode are skipped.
std::string formValue(const HttpRequest& req, std::string_view name);

// The first value of field `name` in an urlencoded query (without "?"), or "" when it has none.
std::string queryValue(std::string_view query, std::string_view name);

}  // namespace marvolin
