// The real binary loses HTTP/3 in the middle of a download: caddy stops speaking it, its UDP port
// goes silent, or the "HTTP3" setting is turned off. Each time the download finishes over
// HTTP/1.1 with the right bytes and no error, and the next download from that host stays on it.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/programs.h"
#include "tests/e2e/caddy_engine_fixture.h"
#include "tests/support/loopback.h"

namespace marvolin::test {
namespace {

constexpr std::int64_t kMiB = 1 << 20;
// Slow enough that the download is still under way when HTTP/3 goes, with ranges that start
// after that.
constexpr std::int64_t kPace = 16 * kMiB;
constexpr std::size_t kSize = 64 * kMiB;

// The three ways of losing HTTP/3; public, as the table of cases names them.
class Http3Fallback : public CaddyEngineTest {
 public:
  ::testing::AssertionResult stopHttp3() {
    if (caddy->serveHttp3(false)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "caddy refused the configuration without HTTP/3";
  }

  ::testing::AssertionResult turnSettingOff() {
    TestResponse r = settings(paced(false));
    if (r.status == 204) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.status << " " << r.body;
  }

  // Drops every UDP packet to and from caddy's port in this namespace as it arrives, as a network
  // that loses QUIC does: sending still works, no QUIC connection is closed, they fall silent.
  ::testing::AssertionResult dropUdp() {
    std::string nft = findProgram("nft");
    if (nft.empty()) return ::testing::AssertionFailure() << "no nft";
    std::string port = std::to_string(caddy->port());
    std::ofstream(dir / "drop.nft") << "table inet quic_gone {\n"
                                    << "  chain in {\n    type filter hook input priority 0;\n"
                                    << "    udp dport " << port << " drop\n    udp sport " << port
                                    << " drop\n  }\n}\n";
    ChildProcess run(nft, ChildOptions{{"-f", dir / "drop.nft"}});
    auto status = run.wait();
    if (status != 0) return ::testing::AssertionFailure() << "nft failed: " << run.stderrText();
    return ::testing::AssertionSuccess();
  }

 protected:
  // Fixed streams at a fixed pace, with "HTTP3" as given.
  static boost::json::object paced(bool http3) {
    return {{"HTTP3", http3}, {"Adaptive", false}, {"Connections", 4}, {"RateLimit", kPace}};
  }
};

struct Loss {
  const char* name;
  bool needsOwnNetwork;  // changes this namespace's packet filter
  ::testing::AssertionResult (Http3Fallback::*cause)();
};

class Http3FallbackCase : public Http3Fallback, public ::testing::WithParamInterface<Loss> {};

TEST_P(Http3FallbackCase, TheDownloadFinishesOverHttp11AndTheHostStaysThere) {
  if (GetParam().needsOwnNetwork && !loopbackOnly())
    GTEST_SKIP() << "needs a network namespace that holds only loopback";
  std::string data = content(kSize), after = content(4 * kMiB, 2);
  serve("big.bin", data);
  serve("after.bin", after);
  ASSERT_EQ(settings(paced(true)).status, 204);

  std::string id = add(caddy->url("/big.bin"));
  ASSERT_TRUE(waitFor([&](const boost::json::object&) {
    boost::json::object j = job(id);
    return text(j["Protocol"]) == "HTTP/3.0" &&
           j["Done"].to_number<std::int64_t>() >= std::int64_t(kSize / 4);
  })) << "the download never came over HTTP/3: "
      << boost::json::serialize(job(id));
  ASSERT_TRUE((this->*GetParam().cause)());

  ASSERT_TRUE(waitForStatus(id, "finished", 180)) << boost::json::serialize(job(id));
  boost::json::object j = job(id);
  EXPECT_EQ(text(j["Error"]), "");
  EXPECT_EQ(text(j["Protocol"]), "HTTP/1.1");
  EXPECT_TRUE(readDownload("big.bin") == data) << "the placed file differs from the served one";
  EXPECT_GT(answered("/big.bin", "HTTP/1.1"), 1) << "ranges came over HTTP/1.1 after the loss";

  std::string next = add(caddy->url("/after.bin"));
  ASSERT_TRUE(waitForStatus(next, "finished")) << boost::json::serialize(job(next));
  EXPECT_EQ(text(job(next)["Protocol"]), "HTTP/1.1");
  EXPECT_EQ(answered("/after.bin", "HTTP/3.0"), 0);
  EXPECT_TRUE(readDownload("after.bin") == after);
}

INSTANTIATE_TEST_SUITE_P(Losses, Http3FallbackCase,
                         ::testing::Values(Loss{"CaddyStopsSpeakingHttp3", false, &Http3Fallback::stopHttp3},
                                           Loss{"UdpFallsSilent", true, &Http3Fallback::dropUdp},
                                           Loss{"TheSettingIsTurnedOff", false,
                                                &Http3Fallback::turnSettingOff}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvolin::test
