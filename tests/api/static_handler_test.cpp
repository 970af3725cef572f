#include "api/static_handler.h"

#include <gtest/gtest.h>

#include "web/web_files.h"

namespace marvolin {
namespace {

HttpResponse serve(const std::string& path) {
  HttpRequest req;
  req.method = "GET";
  req.path = path;
  HttpResponse res;
  staticHandler()->serve(req, res);
  return res;
}

std::string header(const HttpResponse& res, const std::string& name) {
  for (const auto& [k, v] : res.headers)
    if (k == name) return v;
  return "";
}

void expectSecurityHeaders(const HttpResponse& res) {
  EXPECT_EQ(header(res, "Cache-Control"), "no-store");
  EXPECT_EQ(header(res, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(
      header(res, "Content-Security-Policy"),
      "default-src 'self'; object-src 'none'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; "
      "base-uri 'none'; form-action 'self'");
  EXPECT_EQ(header(res, "Referrer-Policy"), "same-origin");
}

TEST(StaticHandler, ServesEmbeddedFiles) {
  ASSERT_NE(webFile("index.html"), nullptr);
  for (const std::string path : {"/", "/index.html"}) {
    auto res = serve(path);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(header(res, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res.body, webFile("index.html")->content);
    expectSecurityHeaders(res);
  }
  for (const WebFile& f : webFiles()) {
    auto res = serve("/" + std::string(f.name));
    EXPECT_EQ(res.body, f.content);
    EXPECT_EQ(header(res, "Content-Type"), f.contentType);
  }
}

TEST(StaticHandler, AnswersUnknownPathsWith404) {
  for (const std::string path : {"/missing.js", "/web/app.js", "//app.js", "/../app.js", ""}) {
    auto res = serve(path);
    EXPECT_EQ(res.status, 404) << path;
    EXPECT_EQ(res.body, "404 page not found\n");
    expectSecurityHeaders(res);
  }
}

}  // namespace
}  // namespace marvolin
