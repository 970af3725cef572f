// One client's transfers spread over several loops, each with a connection cache of its own: a
// connection left in one loop serves the next request to its host there, and the per-host limit
// holds for the loops together.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/origin.h"
#include "transfer/client.h"
#include "transfer/curl_loops.h"
#include "transfer/redirects.h"

namespace marvolin::test {
namespace {

std::string body(std::size_t size) { return std::string(size, 'x'); }

// Reads the body to its end; the number of bytes, or -1 when it failed.
std::int64_t drain(Response& r) {
  std::int64_t n = 0;
  for (;;) {
    ReadResult got = r.body->view(65536);
    if (got.failed()) return -1;
    if (got.end) return n;
    n += static_cast<std::int64_t>(got.n);
    r.body->consume(got.n);
  }
}

TEST(CurlLoopsTest, RequestsOneAfterAnotherUseOneConnection) {
  Origin origin;
  origin.serve("/f", Route{.body = body(5000)});
  HttpClient client(ClientOptions{.dial = DialPolicy{true}, .checkRedirect = redirects, .loops = 3});
  for (int i = 0; i < 7; ++i) {
    auto r = client.send(Context(), OutgoingRequest{.url = origin.url("/f")});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(drain(*r), 5000);
  }
  EXPECT_EQ(origin.connections(), 1u);
}

// Six requests at once through room for two: the waiting ones take the connections that the
// first two leave in their loops, whichever loop is least busy.
TEST(CurlLoopsTest, TheHostLimitHoldsAcrossLoopsAndItsConnectionsServeTheRest) {
  Origin origin;
  origin.serve("/f", Route{.body = body(65536), .throttle = 262144});
  HttpClient client(ClientOptions{.dial = DialPolicy{true},
                                  .checkRedirect = redirects,
                                  .limits = {.hostConnections = 2},
                                  .loops = 3});
  std::vector<std::int64_t> got(6, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      auto r = client.send(Context(), OutgoingRequest{.url = origin.url("/f")});
      got[i] = r ? drain(*r) : -1;
    });
  for (auto& t : threads) t.join();
  for (std::int64_t n : got) EXPECT_EQ(n, 65536);
  EXPECT_EQ(origin.requests("/f"), 6);
  EXPECT_EQ(origin.connections(), 2u);
}

TEST(CurlLoopsTest, LoopsFollowTheCoresUpToAFewAndHttp3KeepsOne) {
  struct Case {
    bool http3;
    unsigned cores;
    std::size_t loops;
  };
  for (Case c : {Case{false, 0, 1}, Case{false, 1, 1}, Case{false, 3, 3}, Case{false, 64, 4}, Case{true, 64, 1}})
    EXPECT_EQ(loopCount(c.http3, c.cores), c.loops) << c.cores << " cores, http3 " << c.http3;
}

}  // namespace
}  // namespace marvolin::test
