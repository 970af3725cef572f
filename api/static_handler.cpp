/*
 * Keeps no state between requests: the path becomes a file name, webFile looks it up, and the
 * answer is a copy of that file or a 404.
 */
#include "api/static_handler.h"

#include "api/security_headers.h"
#include "web/web_files.h"

namespace marvolin {

namespace {

class StaticHandler final : public HttpHandler {
 public:
  // Page requests carry no body worth reading.
  std::size_t bodyLimit(const HttpRequest&) const override { return 0; }

  void serve(HttpRequest& request, HttpResponse& response) override {
    setSecurityHeaders(response);
    std::string_view path = request.path;
    const WebFile* file = nullptr;
    if (path == "/") {
      file = webFile("index.html");
    } else if (path.starts_with('/') && path.find('/', 1) == std::string_view::npos) {
      // A second slash rules a path out before the lookup: "/app.js" asks for "app.js", while
      // "/a/b.js" and an empty path leave `file` null.
      file = webFile(path.substr(1));
    }
    if (!file) return response.text(404, pageNotFound);
    response.status = 200;
    response.set("Content-Type", std::string(file->contentType));
    response.body = std::string(file->content);
  }
};

}  // namespace

std::unique_ptr<HttpHandler> staticHandler() { return std::make_unique<StaticHandler>(); }

}  // namespace marvolin
