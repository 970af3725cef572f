#include "api/network_marker.h"

#include <gtest/gtest.h>

#include "api/handler.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

// Remembers whether the last request it saw was marked as coming from the network; its body cap
// says whether the head it was asked about was.
class Recorder final : public HttpHandler {
 public:
  explicit Recorder(bool& network) : network_(network) {}
  std::size_t bodyLimit(const HttpRequest& head) const override { return head.network ? 1 : 7; }
  void serve(HttpRequest& req, HttpResponse&) override { network_ = req.network; }

 private:
  bool& network_;
};

TEST(NetworkMarker, MarksWhatDoesNotComeFromLoopbackOrComesThroughAProxy) {
  struct Case {
    std::string peer;
    bool proxied;
    bool network;
  };
  bool seen = false;
  auto h = markNetwork(std::make_unique<Recorder>(seen));
  for (const Case& c :
       {Case{"127.0.0.1", false, false}, Case{"127.9.8.7", false, false}, Case{"::1", false, false},
        Case{"127.0.0.1", true, true}, Case{"10.0.0.5", false, true}, Case{"128.0.0.1", false, true},
        Case{"::ffff:127.0.0.1", false, true}, Case{"", false, true}}) {
    HttpRequest req;
    req.remoteAddr = c.peer;
    if (c.proxied) req.headers = {{"fly-client-ip", "203.0.113.9"}};
    EXPECT_EQ(h->bodyLimit(req), c.network ? 1u : 7u) << "the cap of " << c.peer << " is asked marked";
    HttpResponse res;
    h->serve(req, res);
    EXPECT_EQ(seen, c.network) << c.peer << (c.proxied ? " through a proxy" : "");
  }
}

// A machine on the network that names the engine by its loopback address gets the phone service,
// never the dashboard.
TEST(NetworkMarker, TheDashboardAnswersOnlyTheLocalUserInServiceMode) {
  test::TempDir dir;
  auto e = test::openTestEngine(dir);
  e->addr = "127.0.0.1:17839";
  e->service = true;
  auto h = markNetwork(handler(*e));
  for (auto [peer, status] : {std::pair{"127.0.0.1", 200}, std::pair{"192.168.1.20", 405}}) {
    HttpRequest req;
    req.method = "GET";
    req.target = req.path = "/";
    req.remoteAddr = peer;
    req.headers = {{"Host", e->addr}};
    HttpResponse res;
    h->serve(req, res);
    EXPECT_EQ(res.status, status) << peer;
    req.method = "POST";
    req.target = req.path = "/api/torrent";
    EXPECT_EQ(h->bodyLimit(req), std::string(peer) == "127.0.0.1" ? 8u << 20 : 32768u)
        << "only the computer itself sends a torrent file larger than a command";
  }
}

}  // namespace
}  // namespace marvolin
