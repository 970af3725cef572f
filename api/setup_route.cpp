#include "api/routes.h"
#include "media/setup.h"
#include "model/sentences.h"

namespace marvolin {

namespace {

// A content length other than zero, or a body of undeclared length.
bool declaresBody(const HttpRequest& req) {
  std::string length = req.header("Content-Length");
  return (!length.empty() && length != "0") || req.hasHeader("Transfer-Encoding") || !req.body.empty() ||
         req.bodyTooLarge;
}

}  // namespace

void setupRoute(Engine& e, const HttpRequest& req, HttpResponse& res, const RequestMarks& marks) {
  // A network request may carry any Origin it likes: only the exact loopback address is the page.
  if (e.remote || !marks.local || marks.extension || req.header("Origin") != "http://" + e.addr ||
      req.header("X-Marvolin-Setup") != "install-missing" || declaresBody(req))
    return res.text(403, sentence::videoSetupLocalOnly);
  if (auto started = startSetup(e, packageManager(e.remote)); !started)
    return res.text(409, started.error().text());
  res.noContent();
}

}  // namespace marvolin
