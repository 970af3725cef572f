// The dashboard listener under a flood: 2,000 clients that each send one header line and hold,
// reconnecting whenever they are closed, against an engine limited to 1,024 descriptors. The
// engine stays up, keyed requests keep getting answers and two downloads finish intact.
#include <chrono>
#include <thread>

#include "tests/e2e/engine_fixture.h"
#include "tests/e2e/slow_clients.h"

namespace marvolin::test {
namespace {

using Json = boost::json::object;
constexpr std::size_t floodSize = 2000;
constexpr std::int64_t MiB = 1048576;

class FloodEndToEnd : public EngineTest {
 protected:
  void SetUp() override {
    launcher = {"/usr/bin/prlimit", "--nofile=1024:1024", "--"};
    EngineTest::SetUp();
  }
};

TEST_F(FloodEndToEnd, SlowHeaderClientsCostTheDashboardNothingAndTheDownloadsNothing) {
  if (raiseOwnDescriptorLimit() < floodSize + 200) GTEST_SKIP() << "this test needs 2,200 descriptors";
  const std::string first = content(6 * MiB, 11), second = content(5 * MiB, 12);
  // Slow enough that both downloads are still under way when the flood has reached its size.
  origin.serve("/first.bin", {.body = first, .throttle = 512 * 1024});
  origin.serve("/second.bin", {.body = second, .throttle = 512 * 1024});
  ASSERT_EQ(settings({{"Connections", 4}}).status, 204);
  std::string a = add(origin.url("/first.bin")), b = add(origin.url("/second.bin"));

  SlowClients flood(port, floodSize);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (flood.opened() < floodSize && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(flood.opened(), floodSize);
  ASSERT_FALSE(engine->wait(0).has_value()) << engine->stderrText();
  EXPECT_EQ(text(job(a).at("Status")), "running");

  int answered = 0;
  auto both = [&](const Json& s) {
    ++answered;
    int finished = 0;
    for (const auto& j : s.at("jobs").as_array()) finished += j.at("Status") == "finished";
    return finished == 2;
  };
  ASSERT_TRUE(waitFor(both, 120)) << "keyed state requests answered: " << answered;
  EXPECT_GT(flood.opened(), floodSize) << "the engine closed slow clients to make room";
  EXPECT_FALSE(engine->wait(0).has_value()) << engine->stderrText();
  EXPECT_TRUE(readDownload("first.bin") == first);
  EXPECT_TRUE(readDownload("second.bin") == second);
  EXPECT_EQ(text(job(a).at("SHA256")), sha256Hex(first));
  EXPECT_EQ(text(job(b).at("SHA256")), sha256Hex(second));
}

}  // namespace
}  // namespace marvolin::test
