// Reading the headers of a handler's answer, shared by the handler tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "api/http_message.h"

namespace marvolin::test {

// The value of the first header named exactly `name`, or "".
inline std::string header(const HttpResponse& res, std::string_view name) {
  for (const auto& [k, v] : res.headers)
    if (k == name) return v;
  return {};
}

// The headers that every answer of the server carries.
inline void expectSecurityHeaders(const HttpResponse& res) {
  EXPECT_EQ(header(res, "Cache-Control"), "no-store");
  EXPECT_EQ(header(res, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(res, "Referrer-Policy"), "same-origin");
  EXPECT_EQ(
      header(res, "Content-Security-Policy"),
      "default-src 'self'; object-src 'none'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
      "base-uri 'none'; form-action 'self'");
}

}  // namespace marvolin::test
