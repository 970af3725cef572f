// The HTTP/3 pool's own rules, without a server: which answers teach it a host, when a host may
// use HTTP/3, how long a failure keeps it away, and the switch.
#include "transfer/http3/quic_pool.h"

#include <gtest/gtest.h>

#include "transfer/redirects.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

Response answer(const std::string& url, std::vector<std::string> altSvc,
                const std::string& protocol = "HTTP/1.1") {
  Response r;
  r.status = 200;
  r.protocol = protocol;
  r.url = url;
  for (auto& v : altSvc) r.headers.emplace_back("Alt-Svc", std::move(v));
  return r;
}

OutgoingRequest request(const std::string& url) { return OutgoingRequest{url, {}}; }

// A pool whose clients admit loopback; nothing listens where the failure tests send.
std::shared_ptr<QuicPool> loopbackPool(bool on = true) {
  return makeQuicPool(ClientOptions{DialPolicy{true}, redirects}, on);
}

class QuicPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!http3Available()) GTEST_SKIP() << "this libcurl has no HTTP/3";
  }
};

TEST_F(QuicPoolTest, AltSvcOffersTeachExactlyTheHostAndPortTheyName) {
  struct Answer {
    std::string url;
    std::vector<std::string> altSvc;
    std::string protocol = "HTTP/1.1";
  };
  struct Case {
    std::string name;
    Answer response;
    std::string later;  // the request asked about afterwards
    bool usable;
  };
  const std::vector<Case> cases = {
      {"h3 on 443 with max-age, no port in the link",
       Answer{"https://a.example/f", {"h3=\":443\"; ma=86400"}}, "https://a.example/g", true},
      {"the same value for a link on port 8443",
       Answer{"https://b.example:8443/f", {"h3=\":443\"; ma=86400"}}, "https://b.example:8443/f", false},
      {"an offer on the link's own port 8443", Answer{"https://c.example:8443/f", {"h3=\":8443\""}},
       "https://c.example:8443/g", true},
      {"the port is part of the host: another port stays unknown",
       Answer{"https://c2.example:8443/f", {"h3=\":8443\""}}, "https://c2.example/f", false},
      {"h3-29 alone", Answer{"https://d.example/f", {"h3-29=\":443\"; ma=86400"}}, "https://d.example/f",
       false},
      {"h3 after h3-29 in one value", Answer{"https://e.example/f", {"h3-29=\":443\", h3=\":443\"; ma=3600"}},
       "https://e.example/f", true},
      {"an offer of another host", Answer{"https://f.example/f", {"h3=\"alt.example:443\""}},
       "https://f.example/f", false},
      {"the second of two values", Answer{"https://g.example/f", {"clear", "h3=\":443\""}},
       "https://g.example/f", true},
      {"clear", Answer{"https://h.example/f", {"clear"}}, "https://h.example/f", false},
      {"an answer that came over HTTP/3", Answer{"https://i.example/f", {"h3=\":443\""}, "HTTP/3.0"},
       "https://i.example/f", false},
      {"an http link", Answer{"http://j.example/f", {"h3=\":443\""}}, "http://j.example/f", false},
      {"an https link learned, asked for over http", Answer{"https://k.example/f", {"h3=\":443\""}},
       "http://k.example/f", false},
      {"an answer that knows no request", Answer{"", {"h3=\":443\""}}, "https://l.example/f", false},
  };
  auto pool = loopbackPool();
  for (const Case& c : cases) {
    pool->learn(answer(c.response.url, c.response.altSvc, c.response.protocol));
    EXPECT_EQ(pool->usable(request(c.later)), c.usable) << c.name;
  }
}

TEST_F(QuicPoolTest, TheSwitchDecidesAtOnceAndKeepsWhatWasLearned) {
  auto pool = loopbackPool(false);
  pool->learn(answer("https://a.example/f", {"h3=\":443\""}));
  EXPECT_FALSE(pool->usable(request("https://a.example/f")));
  pool->setOn(true);
  EXPECT_TRUE(pool->usable(request("https://a.example/f")));
  pool->setOn(false);
  EXPECT_FALSE(pool->usable(request("https://a.example/f")));
}

TEST_F(QuicPoolTest, AFailedHostIsLeftToHttp11ForTenMinutes) {
  auto pool = loopbackPool();
  auto clock = Clock::now();
  pool->now = [&] { return clock; };
  // Nothing answers QUIC on port 9 of loopback.
  const std::string url = "https://127.0.0.1:9/f";
  pool->learn(answer(url, {"h3=\":9\""}));
  ASSERT_TRUE(pool->usable(request(url)));
  auto r = pool->doRequest(Context(), request(url));
  ASSERT_FALSE(r);
  EXPECT_FALSE(pool->usable(request(url)));
  clock += 600s;
  EXPECT_FALSE(pool->usable(request(url)));
  clock += 1s;
  EXPECT_TRUE(pool->usable(request(url))) << "usable again without a new offer";
}

TEST_F(QuicPoolTest, ACancelledRequestMarksNothing) {
  auto pool = loopbackPool();
  const std::string url = "https://127.0.0.1:9/f";
  pool->learn(answer(url, {"h3=\":9\""}));
  Context ctx;
  ctx.stop();
  EXPECT_FALSE(pool->doRequest(ctx, request(url)));
  EXPECT_TRUE(pool->usable(request(url)));
}

TEST(QuicPoolWithoutHttp3, NoClientsMeansNoHttp3) {
  QuicPool pool({}, true);
  pool.learn(answer("https://a.example/f", {"h3=\":443\""}));
  EXPECT_FALSE(pool.usable(request("https://a.example/f")));
}

}  // namespace
}  // namespace marvolin::test
