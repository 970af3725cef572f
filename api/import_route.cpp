#include "api/import_route.h"

#include <mutex>

#include "api/form.h"
#include "media/capture_assembly.h"
#include "media/capture_intake.h"

namespace marvolin {

namespace {

constexpr std::string_view importPath = "/api/import";
constexpr std::string_view importDonePath = "/api/import-done";

// "^[A-Za-z0-9_-]{8,64}$": a plain name, so that no path can be built from it.
bool validCaptureId(std::string_view id) {
  if (id.size() < 8 || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

}  // namespace

bool isCaptureRoute(std::string_view path) { return path == importPath || path == importDonePath; }

void captureRoute(Engine& e, HttpResponse& res, const HttpRequest& req, bool local) {
  bool elsewhere;
  {
    std::lock_guard lk(e.mu);
    elsewhere = e.service || !e.acting.empty();
  }
  if (elsewhere || !local)
    return res.text(403, "Save as it plays works only with Marvolin on this computer.");
  std::string id = queryValue(req.query, "capture");
  if (!validCaptureId(id)) return res.text(400, "Invalid capture.");
  if (req.path == importDonePath) return joinCapture(e, res, id);
  PieceQuery piece{queryValue(req.query, "track"), queryValue(req.query, "mime"),
                   queryValue(req.query, "offset"), queryValue(req.query, "total"),
                   queryValue(req.query, "name")};
  receive(e, res, req, id, piece);
}

}  // namespace marvolin
