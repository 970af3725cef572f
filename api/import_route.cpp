#include "api/import_route.h"

#include <mutex>

#include "api/form.h"
#include "media/capture_assembly.h"
#include "media/capture_intake.h"
#include "model/sentences.h"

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

// A piece's body that the HTTP server streams as it arrives.
class StreamedPieceBody final : public PieceBody {
 public:
  explicit StreamedPieceBody(BodyStream& stream) : stream_(stream) {}
  Result<std::size_t> read(char* out, std::size_t max, std::chrono::seconds wait) override {
    return stream_.read(out, max, wait);
  }
  void interrupt() override { stream_.interrupt(); }

 private:
  BodyStream& stream_;
};

CaptureAnswer receivePiece(Engine& e, const HttpRequest& req, const std::string& id) {
  PieceQuery piece{queryValue(req.query, "track"), queryValue(req.query, "mime"),
                   queryValue(req.query, "offset"), queryValue(req.query, "total"),
                   queryValue(req.query, "name")};
  if (req.bodyStream) {
    StreamedPieceBody body(*req.bodyStream);
    return receive(e, body, id, piece);
  }
  WholePieceBody body(req.body);
  return receive(e, body, id, piece);
}

}  // namespace

void answerCapture(HttpResponse& res, const CaptureAnswer& answer) {
  if (answer.json)
    res.json(answer.body, answer.status);
  else
    res.text(answer.status, answer.body);
}

bool isCaptureRoute(std::string_view path) { return path == importPath || path == importDonePath; }

void captureRoute(Engine& e, HttpResponse& res, const HttpRequest& req, bool local) {
  bool elsewhere;
  {
    std::lock_guard lk(e.mu);
    // Registered phones exist only in service mode, so this also keeps captures from running
    // on behalf of one.
    elsewhere = e.service;
  }
  if (elsewhere || !local) return res.text(403, sentence::captureLocalOnly);
  std::string id = queryValue(req.query, "capture");
  if (!validCaptureId(id)) return res.text(400, sentence::invalidCapture);
  answerCapture(res, req.path == importDonePath ? joinCapture(e, id) : receivePiece(e, req, id));
}

}  // namespace marvolin
