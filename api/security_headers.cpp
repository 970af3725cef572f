#include "api/security_headers.h"

namespace marvolin {

void setSecurityHeaders(HttpResponse& response) {
  response.set("Cache-Control", "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set(
      "Content-Security-Policy",
      "default-src 'self'; object-src 'none'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
      "base-uri 'none'; form-action 'self'");
  response.set("Referrer-Policy", "same-origin");
}

}  // namespace marvolin
