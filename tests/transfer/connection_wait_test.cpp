// Requests that find every connection to their host in use: they wait for one without failing as a
// time-out of the source, the requests that take no range slot find room beside 64 range streams,
// and the wait for the response head starts only when the request has been sent, after connecting
// and the TLS handshake.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/tls_front.h"
#include "tests/transfer/engine_fixture.h"
#include "transfer/download.h"
#include "transfer/fetch.h"
#include "transfer/sources.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

const std::string kTimedOut = "Connection timed out while waiting for the source.";
constexpr std::int64_t kMiB = 1048576;

class ConnectionWaitTest : public EngineFixture {
 protected:
  // A client with these limits that trusts the roots in `caFile` beside the system's.
  void useClient(ClientLimits limits, const std::string& caFile = "") {
    engine->client = std::make_shared<HttpClient>(
        ClientOptions{.dial = DialPolicy{true}, .checkRedirect = redirects, .limits = limits, .caFile = caFile});
  }

  // A client that lets one request at a time reach a host, with short time limits.
  void oneConnectionPerHost() { useClient({.hostConnections = 1, .handshake = 300ms, .headWait = 1s}); }

  JobPtr jobNamed(const std::string& id, const std::string& path) {
    auto j = job(path);
    j->ID = id;
    std::filesystem::create_directories(engine->jobDir(id));
    return j;
  }

  // Waits until `done` holds, at most `limit`; the condition's own value tells the test's outcome.
  static bool eventually(const std::function<bool()>& done, Clock::duration limit = 10s) {
    for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(10ms))
      if (done()) return true;
    return done();
  }

  static void drain(Response& r) {
    for (ReadResult got; !got.end && !got.failed(); r.body->consume(got.n)) got = r.body->view(65536);
  }

  // A fixed run of 64 streams on a large, slow file: every stream stays busy for many seconds.
  void serveBig() {
    origin.serve("/big", Route{.body = content(64 * kMiB), .throttle = 65536});
  }
  JobPtr bigJob() {
    auto j = jobNamed("bbbbbbbbbbbbbbbbbbbbbbbb", "/big");
    j->Automatic = false;
    return j;
  }
  bool allStreamsAsked() { return origin.requests("/big") >= 65; }  // the probe and 64 ranges
};

TEST_F(ConnectionWaitTest, ARequestWaitsForAConnectionAndItsHeadWaitStartsWhenSent) {
  oneConnectionPerHost();
  origin.serve("/slow", Route{.body = content(65536), .throttle = 32768});
  origin.serve("/late", Route{.body = "late", .headDelayMs = 600});
  origin.serve("/later", Route{.body = "later", .headDelayMs = 1500});
  auto j = job("/slow");

  auto holding = fetch(*engine, Context(), *j, origin.url("/slow"), 0, 0, "");
  ASSERT_TRUE(holding);
  // Waits about 2 s for the connection, longer than the handshake and head limits, then has its
  // head 0.6 s after sending: each wait within its own limit.
  Result<Response> waited = fail("not run");
  std::thread waiter([&] { waited = fetch(*engine, Context(), *j, origin.url("/late"), 0, 0, ""); });
  drain(*holding);
  holding->body->close();
  waiter.join();
  ASSERT_TRUE(waited) << waited.error().text();
  EXPECT_EQ(waited->status, 200);
  waited->body->close();

  auto late = fetch(*engine, Context(), *j, origin.url("/later"), 0, 0, "");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), kTimedOut);
}

// Over HTTPS the handshake has its limit and the head its own, from the request's sending: a server
// slow at both within each limit answers, though the two together take longer than either.
TEST_F(ConnectionWaitTest, TheHandshakeAndTheHeadEachHaveTheirOwnLimit) {
  struct Case {
    std::chrono::milliseconds handshake, head;
    bool answers;
  };
  for (Case c : {Case{1200ms, 1200ms, true}, Case{3s, 0ms, false}, Case{0ms, 3s, false}}) {
    origin.serve("/f", Route{.body = "f", .headDelayMs = static_cast<int>(c.head.count())});
    TlsFront front(origin.port(), c.handshake);
    useClient({.handshake = 2s, .headWait = 2s}, front.rootCertificate());
    auto j = job("/f");
    auto r = fetch(*engine, Context(), *j, front.url("/f"), 0, 0, "");
    SCOPED_TRACE(std::to_string(c.handshake.count()) + " ms handshake, " + std::to_string(c.head.count()) +
                 " ms head");
    ASSERT_EQ(static_cast<bool>(r), c.answers) << (r ? "answered" : r.error().text());
    if (r) {
      EXPECT_EQ(r->status, 200);
      r->body->close();
    } else {
      EXPECT_EQ(r.error().text(), kTimedOut);
    }
  }
}

TEST_F(ConnectionWaitTest, AWaitForAConnectionEndsWithItsContext) {
  oneConnectionPerHost();
  origin.serve("/slow", Route{.body = content(65536), .throttle = 8192});
  origin.serve("/f", Route{.body = "f"});
  auto j = job("/slow");
  auto holding = fetch(*engine, Context(), *j, origin.url("/slow"), 0, 0, "");
  ASSERT_TRUE(holding);
  Context ctx;
  Result<Response> waited = fail("not run");
  std::thread waiter([&] { waited = fetch(*engine, ctx, *j, origin.url("/f"), 0, 0, ""); });
  std::this_thread::sleep_for(100ms);
  ctx.stop(Error("paused"));
  waiter.join();
  EXPECT_FALSE(waited);
  EXPECT_EQ(origin.requests("/f"), 0);  // it never went out while the other held the connection
  holding->body->close();
}

TEST_F(ConnectionWaitTest, JobsAndMirrorProbesBesideSixtyFourStreamsOfTheHostStartAtOnce) {
  serveBig();
  origin.serve("/small.bin", Route{.body = content(100000), .ranges = false});
  origin.serve("/mirrored", Route{.body = content(3 * kMiB)});
  origin.serve("/mirror", Route{.body = content(3 * kMiB)});
  auto big = bigJob();
  Context running;
  std::thread runner([&] { download(*engine, running, big, 64); });
  ASSERT_TRUE(eventually([&] { return allStreamsAsked(); }));

  auto small = jobNamed("cccccccccccccccccccccccc", "/small.bin");
  auto r = download(*engine, Context(), small, 64);
  EXPECT_TRUE(r) << r.error().text();

  auto mirrored = jobNamed("dddddddddddddddddddddddd", "/mirrored");
  mirrored->Mirrors = {origin.url("/mirror")};
  prepareSources(*engine, Context(), mirrored, "\"v1\"", 3 * kMiB);
  EXPECT_EQ(mirrored->Sources, 2);

  running.stop(Error("paused"));
  runner.join();
}

TEST_F(ConnectionWaitTest, SixtyFourStreamsBesideASingleStreamAllGetAConnection) {
  serveBig();
  origin.serve("/one.bin", Route{.body = content(kMiB), .ranges = false, .throttle = 65536});
  auto one = jobNamed("aaaaaaaaaaaaaaaaaaaaaaaa", "/one.bin");
  Context running;
  std::thread single([&] { download(*engine, running, one, 64); });
  ASSERT_TRUE(eventually([&] { return origin.requests("/one.bin") == 1; }));

  auto big = bigJob();
  std::thread runner([&] { download(*engine, running, big, 64); });
  EXPECT_TRUE(eventually([&] { return allStreamsAsked(); }));
  {
    std::lock_guard lk(engine->mu);
    EXPECT_EQ(big->Target, 64);
    EXPECT_EQ(big->Phase, "Fixed limit");
  }
  running.stop(Error("paused"));
  single.join();
  runner.join();
}

}  // namespace
}  // namespace marvolin::test
