// The real binary downloads from caddy over HTTP/3 again after the QUIC connections it holds
// have gone dead without a word: after a quiet spell longer than caddy keeps an idle connection,
// and after caddy was ended and started again. The next download still comes over HTTP/3.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/caddy_engine_fixture.h"

namespace marvolin::test {
namespace {

// caddy (quic-go) drops a QUIC connection after 30 s without packets, and tells the client nothing.
constexpr auto kServerIdle = std::chrono::seconds(30);
constexpr auto kMargin = std::chrono::seconds(5);

class Http3Reuse : public CaddyEngineTest {
 protected:
  void SetUp() override {
    CaddyEngineTest::SetUp();
    ASSERT_EQ(settings({{"HTTP3", true}}).status, 204);
  }

  // A first download, whose probe over HTTP/1.1 finds caddy's offer of HTTP/3.
  void learnTheOffer() {
    serve("first.bin", content(1 << 20, 1));
    std::string first = add(caddy->url("/first.bin"));
    ASSERT_TRUE(waitForStatus(first, "finished")) << boost::json::serialize(job(first));
  }

  // Downloads `name` (made of `seed`) and expects it whole, over HTTP/3 only.
  void downloadOverHttp3(const std::string& name, int seed) {
    std::string data = content(8 << 20, seed);
    serve(name, data);
    std::string id = add(caddy->url("/" + name));
    ASSERT_TRUE(waitForStatus(id, "finished")) << boost::json::serialize(job(id));
    boost::json::object j = job(id);
    EXPECT_EQ(text(j["Protocol"]), "HTTP/3.0");
    EXPECT_TRUE(readDownload(name) == data) << "the placed file differs from the served one";
    EXPECT_GT(answered("/" + name, "HTTP/3.0"), 0);
    EXPECT_EQ(answered("/" + name, "HTTP/1.1"), 0) << "HTTP/3 was given up for this host";
  }
};

TEST_F(Http3Reuse, AfterAQuietSpellTheNextDownloadStaysOnHttp3) {
  learnTheOffer();
  downloadOverHttp3("second.bin", 2);
  std::this_thread::sleep_for(kServerIdle + kMargin);
  downloadOverHttp3("third.bin", 3);
}

TEST_F(Http3Reuse, AfterTheServerForgotItsConnectionsTheNextDownloadStaysOnHttp3) {
  learnTheOffer();
  downloadOverHttp3("second.bin", 2);
  ASSERT_TRUE(caddy->restartWithoutClosing()) << caddy->problem();
  downloadOverHttp3("third.bin", 3);
}

}  // namespace
}  // namespace marvolin::test
