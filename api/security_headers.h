// The four headers every answer of the engine carries, whatever the route.
#pragma once

#include "api/http_message.h"

namespace marvolin {

void setSecurityHeaders(HttpResponse& response);

}  // namespace marvolin
