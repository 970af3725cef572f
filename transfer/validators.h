// Validators: the text that identifies one version of a resource (a strong entity tag, or else a
// modification stamp), taken from responses and compared with responses.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/response.h"

namespace marvolin {

// The "ETag" value when it is a strong entity tag (quoted); otherwise "".
std::string tag(const Response& r);
// tag(r), or else the "Last-Modified" text when it is an HTTP date; otherwise "".
std::string stamp(const Response& r);
// Whether the response can be the version `validator` names (an empty validator fits anything).
bool sameVersion(const Response& r, const std::string& validator);
// Whether the response is exactly the byte range [from, to) of a resource of `size` bytes.
bool matches(const Response& r, std::int64_t from, std::int64_t to, std::int64_t size);

}  // namespace marvolin
