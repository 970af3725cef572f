// Links that the engine hands to its tools (yt-dlp, the ffmpeg it runs, aria2c) reach only what
// the engine's own client may reach. Canary origins, each counting every connection it gets, wait
// on loopback, on the benchmarking network (198.18.0.9) and on a private address (10.201.0.9),
// both given to the loopback device of the test's own network namespace: without the loopback
// switch none of them may hear from a tool, and with it the first two must, the third never.
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/programs.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/media.h"
#include "tests/support/torrents.h"

namespace marvolin::test {
namespace {

using namespace std::chrono_literals;
using Json = boost::json::object;

const char* const connectionFailed = "Connection failed. Check the URL, network or TLS certificate and retry.";
const char* const benchHost = "198.18.0.9";
const char* const privateHost = "10.201.0.9";

// Gives the loopback device of this namespace one more address; false when that cannot be done.
bool addToLoopback(const std::string& ip) {
  std::string cmd = "ip addr replace " + ip + "/32 dev lo 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

class ToolLinksEndToEnd : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!loopbackOnly()) GTEST_SKIP() << "needs a network namespace that holds only loopback";
    if (!addToLoopback(benchHost) || !addToLoopback(privateHost))
      GTEST_SKIP() << "cannot add addresses to the loopback device";
    if (findProgram("yt-dlp").empty() || findProgram("aria2c").empty() || findProgram("mktorrent").empty())
      GTEST_SKIP() << "needs yt-dlp, aria2c and mktorrent";
    bench = std::make_unique<Origin>(0, benchHost);
    lan = std::make_unique<Origin>(0, privateHost);
    ASSERT_TRUE(makeClip(dir / "v.mp4", Clip::both));
    ASSERT_TRUE(makeHls(dir.path(), "list"));
    for (Origin* o : canaries()) serveMedia(*o);
    if (switchOn()) {
      env["MARVOLIN_ALLOW_LOOPBACK"] = "1";
    } else {
      env["MARVOLIN_ALLOW_LOOPBACK"] = std::nullopt;
    }
    EngineTest::SetUp();
  }

  bool switchOn() const { return GetParam(); }
  std::vector<Origin*> canaries() { return {&origin, bench.get(), lan.get()}; }
  // What may be reached with the switch on: loopback and the benchmarking network.
  bool admitted(const Origin* o) const { return switchOn() && o != lan.get(); }
  static std::string urlOf(const Origin& o, const std::string& host, const std::string& path) {
    return "http://" + host + ":" + std::to_string(o.port()) + path;
  }
  std::string hostOf(const Origin* o) const {
    return o == &origin ? "127.0.0.1" : o == bench.get() ? benchHost : privateHost;
  }

  void serveMedia(Origin& o) {
    o.serve("/v.mp4", {.file = dir / "v.mp4", .contentType = "video/mp4"});
    o.serve("/list.m3u8", {.file = dir / "list.m3u8", .contentType = "application/vnd.apple.mpegurl"});
    for (int i = 0; std::filesystem::exists(dir / ("list" + std::to_string(i) + ".ts")); ++i)
      o.serve("/list" + std::to_string(i) + ".ts", {.file = dir / ("list" + std::to_string(i) + ".ts")});
  }

  // A torrent of `data` fetched from `at`, whose web seed and tracker are on `seedAt`.
  std::string torrentLink(Origin& at, Origin& seedAt, const std::string& name, const std::string& data) {
    std::filesystem::create_directories(dir / "seed");
    std::ofstream(dir / ("seed/" + name), std::ios::binary) << data;
    seedAt.serve("/seed/" + name, {.file = dir / ("seed/" + name)});
    makeTorrent(dir / ("seed/" + name), dir / (name + ".torrent"), urlOf(seedAt, hostOf(&seedAt), "/seed/" + name),
                urlOf(seedAt, hostOf(&seedAt), "/announce"));
    at.serve("/t/" + name + ".torrent", {.file = dir / (name + ".torrent")});
    return urlOf(at, hostOf(&at), "/t/" + name + ".torrent");
  }

  // Waits until the job has ended, finished or failed; its record.
  Json ended(const std::string& id, int seconds = 120) {
    waitFor(
        [&](const Json&) {
          Json j = job(id);
          return j.contains("Status") && (j.at("Status") == "finished" || j.at("Status") == "failed");
        },
        seconds);
    return job(id);
  }

  void expectOutcome(const std::string& id, const Origin* canary, const std::string& what) {
    Json j = ended(id);
    if (admitted(canary)) {
      EXPECT_EQ(j.at("Status"), "finished") << what << ": " << j.at("Error");
      EXPECT_GT(canary->connections(), 0u) << what;
    } else {
      EXPECT_EQ(j.at("Status"), "failed") << what;
      EXPECT_EQ(j.at("Error"), connectionFailed) << what;
    }
  }
  void expectSilence(const Origin* canary, const std::string& what) {
    if (!admitted(canary)) EXPECT_EQ(canary->connections(), 0u) << what << " reached " << hostOf(canary);
  }

  std::unique_ptr<Origin> bench, lan;
};

TEST_P(ToolLinksEndToEnd, VideoLinksReachOnlyWhatThePolicyAdmits) {
  for (bool boost : {true, false}) {
    ASSERT_EQ(settings({{"Boost", boost}}).status, 204);
    for (Origin* canary : canaries()) {
      for (const char* path : {"/v.mp4", "/list.m3u8"}) {
        std::string what = std::string(boost ? "boosted " : "") + path + " on " + hostOf(canary);
        std::string id = add(urlOf(*canary, hostOf(canary), path), {{"Mode", "video"}});
        expectOutcome(id, canary, what);
        expectSilence(canary, what);
      }
    }
  }
}

TEST_P(ToolLinksEndToEnd, TorrentLinksWebSeedsAndTrackersReachOnlyWhatThePolicyAdmits) {
  const std::string data = content(96 * 1024, 21);
  for (Origin* canary : canaries()) {
    std::string what = "a torrent on " + hostOf(canary);
    std::string id = add(torrentLink(*canary, *canary, "t" + hostOf(canary) + ".bin", data));
    expectOutcome(id, canary, what);
    expectSilence(canary, what);
  }
  if (!switchOn()) return;
  // A torrent that the engine may fetch, whose web seed and tracker it may not reach.
  std::string id = add(torrentLink(origin, *lan, "hidden.bin", data));
  ASSERT_TRUE(waitFor([&](const Json&) { return origin.requests("/t/hidden.bin.torrent") > 0; }));
  std::this_thread::sleep_for(3s);  // aria2c asks its web seed and tracker at once
  EXPECT_EQ(lan->connections(), 0u) << "the web seed or the tracker on " << privateHost << " was reached";
  EXPECT_EQ(act({{"Action", "pause"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "paused"));
}

TEST_P(ToolLinksEndToEnd, AMagnetsTrackerIsAskedOnlyWhereThePolicyAdmits) {
  for (Origin* canary : canaries()) {
    std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&tr=" +
                         urlOf(*canary, hostOf(canary), "/announce");
    std::string id = add(magnet);
    if (admitted(canary)) {
      EXPECT_TRUE(waitFor([&](const Json&) { return canary->connections() > 0; }))
          << "the tracker on " << hostOf(canary) << " was never asked";
    } else {
      std::this_thread::sleep_for(3s);
      expectSilence(canary, "a magnet's tracker");
    }
    EXPECT_EQ(act({{"Action", "pause"}, {"ID", id}}).status, 204);
    ASSERT_TRUE(waitForStatus(id, "paused"));
  }
}

INSTANTIATE_TEST_SUITE_P(LoopbackSwitch, ToolLinksEndToEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace marvolin::test
