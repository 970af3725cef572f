// The redirect check of every HTTP client: at most 8 redirects, each to a usable web link.
#pragma once

#include <vector>

#include "base/error.h"
#include "transfer/response.h"

namespace marvolin {

Result<> redirects(const OutgoingRequest& next, const std::vector<OutgoingRequest>& via);

}  // namespace marvolin
