// Downloads from caddy on loopback: a host is learned from its first HTTPS answer (after redirects,
// the host that gave it) and its ranges then come over HTTP/3, and neither a UDP side that goes away nor the switch turned off in the
// middle costs the download anything.
#include <gtest/gtest.h>

#include <thread>

#include "engine/command_actions.h"
#include "tests/transfer/http3/caddy_fixture.h"
#include "transfer/download.h"
#include "transfer/errors.h"
#include "transfer/fetch.h"
#include "transfer/timed_body.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1 << 20;
// Slow enough that the download is still under way when the test changes something, with ranges
// (8 MiB at this pace per stream) that start after the change.
constexpr std::int64_t kPace = 16 * kMiB;
constexpr int kStreams = 4;

class CaddyDownloadTest : public CaddyFixture {
 protected:
  // Runs a paced download of big.bin on a thread of its own, calls `change` once a quarter of it
  // came over HTTP/3, and returns the download's result.
  Result<> downloadChangingMidway(const JobPtr& j, const std::function<void()>& change) {
    engine->limiter->set(kPace);
    Result<> result;
    std::thread run([&] { result = download(*engine, Context(), j, kStreams); });
    bool midway = waitFor(j, [](const Job& job) {
      return job.Protocol == "HTTP/3.0" && job.Done >= static_cast<std::int64_t>(kBigSize) / 4;
    });
    EXPECT_TRUE(midway) << "the download never came over HTTP/3";
    change();
    run.join();
    return result;
  }

  Result<Response> fetchSmall() {
    auto j = job("/small.txt");
    return fetch(*engine, Context(), *j, j->URL, 0, 0, "");
  }

  // The download ended well with the right bytes, its ranges came over both protocols, the last
  // over HTTP/1.1, and what follows for the host goes over HTTP/1.1 too.
  void expectFinishedOverHttp11(const JobPtr& j, const Result<>& r) {
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(placed(j) == big) << "the placed file differs from the served one";
    EXPECT_EQ(j->Protocol, "HTTP/1.1");
    EXPECT_GT(ranges("HTTP/3.0"), 0);
    EXPECT_GT(ranges("HTTP/1.1"), 0);
    auto later = fetchSmall();
    ASSERT_TRUE(later) << later.error().text();
    EXPECT_EQ(later->protocol, "HTTP/1.1");
    EXPECT_FALSE(engine->quic->usable(OutgoingRequest{j->URL, {}}));
  }
};

TEST_F(CaddyDownloadTest, AHostLearnedFromItsFirstAnswerIsServedOverHttp3) {
  auto j = job("/big.bin");
  auto r = download(*engine, Context(), j, 8);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(placed(j) == big) << "the placed file differs from the served one";
  EXPECT_EQ(j->Protocol, "HTTP/3.0");
  std::vector<CaddyRequest> seen;
  for (auto& request : caddy->requests())
    if (request.uri == "/big.bin") seen.push_back(request);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().proto, "HTTP/1.1") << "the first answer, which taught the offer";
  EXPECT_EQ(seen.front().range, "bytes=0-2097151");
  EXPECT_GE(ranges("HTTP/3.0"), 8) << "one range per stream at least";
  EXPECT_EQ(ranges("HTTP/1.1"), 0);
}

TEST_F(CaddyDownloadTest, WhenTheUdpSideGoesAwayTheDownloadFinishesOverHttp11) {
  auto j = job("/big.bin");
  auto r = downloadChangingMidway(j, [&] { ASSERT_TRUE(caddy->serveHttp3(false)); });
  expectFinishedOverHttp11(j, r);
  EXPECT_TRUE(engine->quic->on()) << "the host failed, not the switch";
}

// A body that falls silent over HTTP/3 leaves the host to HTTP/1.1 at once: the range that
// follows must not first wait for an answer on the silent path.
TEST_F(CaddyDownloadTest, AnHttp3BodyThatFallsSilentLeavesTheHostToHttp11) {
  ASSERT_TRUE(fetchSmall());  // its answer over HTTP/1.1 carries the offer
  auto j = job("/big.bin");
  auto r = fetch(*engine, Context(), *j, j->URL, 0, static_cast<std::int64_t>(kBigSize), "");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->protocol, "HTTP/3.0");
  timedBody(*r)->setTimeout(1s);  // silence this long counts as a stall
  caddy->freeze();
  ReadResult got;
  for (got = r->body->view(1 << 20); !got.end && !got.failed(); got = r->body->view(1 << 20))
    r->body->consume(got.n);
  caddy->thaw();
  EXPECT_TRUE(is(got.err, errStalled)) << got.err.text();
  EXPECT_FALSE(engine->quic->usable(OutgoingRequest{j->URL, {}}));
}

TEST_F(CaddyDownloadTest, TurningTheSettingOffMidRunMovesTheNextRangesToHttp11) {
  auto j = job("/big.bin");
  auto r = downloadChangingMidway(j, [&] {
    std::lock_guard lk(engine->mu);
    Command off{.Limit = 3, .Connections = kStreams, .RateLimit = kPace, .HTTP3 = false};
    ASSERT_TRUE(applySettings(*engine, off));
  });
  expectFinishedOverHttp11(j, r);
}

TEST_F(CaddyDownloadTest, ItsOwnCertificateAuthorityIsTrustedOnlyWhenNamed) {
  auto j = job("/small.txt");
  ClientOptions plain{DialPolicy{true}, redirects};
  engine->client = std::make_shared<HttpClient>(plain);
  auto refused = fetch(*engine, Context(), *j, j->URL, 0, 0, "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "Connection failed. Check the URL, network or TLS certificate and retry.");
  engine->client = std::make_shared<HttpClient>(options);
  auto trusted = fetch(*engine, Context(), *j, j->URL, 0, 0, "");
  ASSERT_TRUE(trusted) << trusted.error().text();
  EXPECT_EQ(trusted->status, 200);
}

TEST_F(CaddyDownloadTest, AfterARedirectTheHostLearnedIsTheOneThatAnswered) {
  // Every answer of caddy offers HTTP/3, the redirect from localhost too.
  const std::string other = "https://localhost:" + std::to_string(caddy->port());
  auto j = job("/small.txt");
  auto r = fetch(*engine, Context(), *j, other + "/moved", 0, 0, "");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->url, caddy->url("/small.txt"));
  EXPECT_TRUE(engine->quic->usable(OutgoingRequest{caddy->url("/big.bin"), {}}));
  EXPECT_FALSE(engine->quic->usable(OutgoingRequest{other + "/big.bin", {}}));
  // The other name is learned from an answer of its own.
  ASSERT_TRUE(fetch(*engine, Context(), *j, other + "/small.txt", 0, 0, ""));
  EXPECT_TRUE(engine->quic->usable(OutgoingRequest{other + "/big.bin", {}}));
}

// An origin whose HTTP/3 side is down although the host was marked as offering it.
class CaddyWithoutHttp3Test : public CaddyDownloadTest {
 protected:
  bool serveHttp3() const override { return false; }
};

TEST_F(CaddyWithoutHttp3Test, AFailedHttp3RequestIsAnsweredOverHttp11InTheSameFetch) {
  auto j = job("/small.txt");
  Response offer;
  offer.url = j->URL;
  offer.protocol = "HTTP/1.1";
  offer.headers = {{"Alt-Svc", "h3=\":" + std::to_string(caddy->port()) + "\""}};
  engine->quic->learn(offer);
  auto clock = Clock::now();
  engine->quic->now = [&] { return clock; };
  OutgoingRequest probe{j->URL, {}};
  ASSERT_TRUE(engine->quic->usable(probe));

  auto first = fetchSmall();
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->protocol, "HTTP/1.1");
  EXPECT_FALSE(engine->quic->usable(probe));
  clock += 599s;
  EXPECT_FALSE(engine->quic->usable(probe));
  clock += 2s;
  EXPECT_TRUE(engine->quic->usable(probe));
}

}  // namespace
}  // namespace marvolin::test
