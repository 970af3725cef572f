#include "api/network_marker.h"

#include "platform/socket.h"

namespace marvolin {

namespace {

// The loopback interface is 127.0.0.0/8 (and ::1); anything that does not parse is not it.
bool fromLoopback(const std::string& peer) {
  in_addr v4{};
  if (inet_pton(AF_INET, peer.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return peer == "::1";
}

class NetworkMarker final : public HttpHandler {
 public:
  NetworkMarker(std::unique_ptr<HttpHandler> inner, bool everyRequest)
      : inner_(std::move(inner)), everyRequest_(everyRequest) {}

  std::string clientAddress(const HttpRequest& head) const override { return inner_->clientAddress(head); }
  // The cap may depend on where a request comes from, so the inner handler sees the head marked.
  std::size_t bodyLimit(const HttpRequest& head) const override {
    HttpRequest marked = head;
    mark(marked);
    return inner_->bodyLimit(marked);
  }

  void serve(HttpRequest& req, HttpResponse& res) override {
    mark(req);
    inner_->serve(req, res);
  }

 private:
  void mark(HttpRequest& req) const {
    if (everyRequest_ || !fromLoopback(req.remoteAddr) || req.hasHeader("Fly-Client-IP")) req.network = true;
  }

  std::unique_ptr<HttpHandler> inner_;
  bool everyRequest_;
};

}  // namespace

std::unique_ptr<HttpHandler> markNetwork(std::unique_ptr<HttpHandler> inner) {
  return std::make_unique<NetworkMarker>(std::move(inner), false);
}

std::unique_ptr<HttpHandler> markEveryRequest(std::unique_ptr<HttpHandler> inner) {
  return std::make_unique<NetworkMarker>(std::move(inner), true);
}

}  // namespace marvolin
