#include "api/handler.h"

#include <mutex>

#include "api/file_routes.h"
#include "api/form.h"
#include "api/import_route.h"
#include "api/pairing.h"
#include "api/routes.h"
#include "api/security_headers.h"
#include "api/service.h"
#include "api/service_steps.h"
#include "api/state_document.h"
#include "api/static_handler.h"
#include "base/text.h"
#include "engine/store.h"
#include "model/sentences.h"

namespace marvolin {

namespace {

constexpr std::size_t maxBody = 32768;
constexpr std::string_view apiPrefix = "/api/";
constexpr std::string_view filePrefix = "/api/file/";
constexpr std::string_view extensionOrigin = "chrome-extension://";
// Headers that decide who a request comes from. Each is judged by its first value, so a second one
// could tell this handler one thing and a proxy or a browser in between another.
constexpr std::string_view singleHeaders[] = {"Host", "Origin", "X-Marvolin-Key", "X-Marvolin-App",
                                              "X-Marvolin-Device"};

class DashboardHandler final : public HttpHandler {
 public:
  explicit DashboardHandler(Engine& e) : e_(e), files_(staticHandler()), localOrigin_("http://" + e.addr) {}

  // A torrent file may be larger than a command, but only from the computer itself: bodies are
  // read before the key is checked.
  std::size_t bodyLimit(const HttpRequest& head) const override {
    return head.path == "/api/torrent" && mark(head).local ? torrentBodyLimit : maxBody;
  }
  // Media pieces are read as they arrive, uncapped.
  bool streamsBody(const HttpRequest& head) const override { return isCaptureRoute(head.path); }
  // Behind the hosting proxy of the phone service every phone arrives from the proxy's address.
  std::string clientAddress(const HttpRequest& head) const override {
    return e_.service ? networkAddress(head) : head.remoteAddr;
  }

  void serve(HttpRequest& req, HttpResponse& res) override {
    setSecurityHeaders(res);
    for (std::string_view name : singleHeaders)
      if (req.headerCount(name) > 1) return res.text(400, sentence::invalidRequest);
    RequestMarks marks = mark(req);
    if (!marks.local) {
      if (e_.service) return marvolin::serve(e_, req, res);
      if (!networkOpen()) return res.text(403, sentence::forbidden);
    }
    std::string origin = req.header("Origin");
    if (!origin.empty() && origin != localOrigin_ && !origin.starts_with(extensionOrigin))
      return res.text(403, sentence::forbidden);
    if (!req.path.starts_with(apiPrefix)) {
      if (!marks.local) return res.text(404, sentence::engineForPhones);
      return files_->serve(req, res);
    }
    if (req.method != "POST" && !(req.method == "GET" && req.path.starts_with(filePrefix)))
      return res.text(405, sentence::postRequired);
    if (req.path == "/api/hello") return hello(res);
    if (req.path == "/api/pair") return pair(e_, req, res);
    if (!keyMatches(req)) return res.text(401, sentence::useExtensionKey);
    // Before the extension mark is noted: uploads alone do not make the extension count as paired.
    if (isCaptureRoute(req.path)) return captureRoute(e_, res, req, marks.local);
    if (req.path == "/api/torrent" && req.method == "POST") return torrentRoute(e_, req, res, marks);
    {
      std::lock_guard lk(e_.mu);
      if (marks.extension) e_.extensionSeen = unixMillis(e_.now());
      route(req, res, marks);
    }
    awaitSaved(e_);  // a change is answered once it is on disk
  }

 private:
  RequestMarks mark(const HttpRequest& req) const {
    RequestMarks marks;
    marks.extension =
        req.header("Origin").starts_with(extensionOrigin) || req.header("X-Marvolin-Client") == "Chrome";
    marks.local = req.header("Host") == e_.addr && !req.network;
    return marks;
  }

  bool networkOpen() const {
    std::lock_guard lk(e_.mu);
    return e_.pairing.open;
  }

  // The key of "/api/save" comes in its form, because the browser posts that form itself.
  bool keyMatches(const HttpRequest& req) const {
    std::string presented = req.path == "/api/save" ? formValue(req, "key") : req.header("X-Marvolin-Key");
    return presented.size() == e_.key.size() && constantTimeEqual(presented, e_.key);
  }

  void route(const HttpRequest& req, HttpResponse& res, const RequestMarks& marks) {
    const std::string& path = req.path;
    if (path == "/api/do") return doRoute(e_, req, res, marks);
    if (path == "/api/state") return res.json(stateDocument(e_));
    if (path == "/api/save") return saveFile(e_, req, res);
    if (path == "/api/setup") return setupRoute(e_, req, res, marks);
    if (req.method == "GET") return sendFile(e_, req, res, "");
    res.text(404, pageNotFound);
  }

  Engine& e_;
  std::unique_ptr<HttpHandler> files_;
  const std::string localOrigin_;
};

}  // namespace

std::unique_ptr<HttpHandler> handler(Engine& e) { return std::make_unique<DashboardHandler>(e); }

}  // namespace marvolin
