#include "api/static_handler.h"

#include <gtest/gtest.h>

#include "tests/api/response_headers.h"
#include "web/web_files.h"

namespace marvolin {
namespace {

using test::expectSecurityHeaders;
using test::header;


HttpResponse serve(const std::string& path) {
  HttpRequest req;
  req.method = "GET";
  req.path = path;
  HttpResponse res;
  staticHandler()->serve(req, res);
  return res;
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
  auto icon = serve("/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(header(icon, "Content-Type"), "image/x-icon");
  EXPECT_TRUE(icon.body.starts_with(std::string("\0\0\1\0", 4))) << "an icon container";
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
