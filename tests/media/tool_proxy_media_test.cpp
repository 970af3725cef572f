// The installed yt-dlp behind the tools' proxy: its own requests (HTTPS through a tunnel) and those
// of the ffmpeg it starts for a streaming playlist go through the proxy (ffmpeg answers the
// proxy's challenge with the credentials in the address it was given), and the proxy's policy
// decides what they reach. The links name a host that only the proxy's resolver knows, so that
// whatever reaches the origin came through the proxy.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "platform/programs.h"
#include "tests/support/media.h"
#include "tests/support/origin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_front.h"
#include "transfer/tool_proxy.h"

namespace marvolin {
namespace {

class ToolProxyMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (findProgram("yt-dlp").empty() || findProgram("ffmpeg").empty()) GTEST_SKIP() << "needs yt-dlp and ffmpeg";
    ASSERT_TRUE(test::makeHls(media.path(), "list"));
    origin.serve("/list.m3u8", {.file = media / "list.m3u8", .contentType = "application/vnd.apple.mpegurl"});
    for (int i = 0; std::filesystem::exists(media / ("list" + std::to_string(i) + ".ts")); ++i)
      origin.serve("/list" + std::to_string(i) + ".ts", {.file = media / ("list" + std::to_string(i) + ".ts")});
  }

  // yt-dlp fetching `url` with ffmpeg as its downloader, through a proxy under `policy`.
  bool fetchThroughProxy(const DialPolicy& policy, const std::string& url, bool& refused) {
    auto proxy = ToolProxy::open(Context(), policy);
    EXPECT_TRUE(proxy);
    if (!proxy) return false;
    auto ran = runProcess(Context(), ProcessLaunch{"yt-dlp",
                                                   {"--ignore-config", "--no-warnings", "--no-check-certificates",
                                                    "--proxy", (*proxy)->url(), "--downloader", "ffmpeg", "-o",
                                                    out.path() + "/%(id)s.%(ext)s", "--", url}});
    refused = (*proxy)->refused();
    return ran && ran->success();
  }

  static DialPolicy knowingMediaTest() {
    DialPolicy policy{true};
    policy.resolve = [](const Context& ctx, const std::string& host) {
      return host == "media.test" ? systemResolve(ctx, "127.0.0.1") : systemResolve(ctx, host + ".invalid");
    };
    return policy;
  }

  int placedFiles() const {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) files += entry.is_regular_file();
    return files;
  }

  test::TempDir media, out;
  test::Origin origin;
};

TEST_F(ToolProxyMediaTest, FfmpegStartedByYtDlpFetchesThroughTheProxy) {
  bool refused = true;
  ASSERT_TRUE(fetchThroughProxy(knowingMediaTest(), origin.urlAt("media.test", "/list.m3u8"), refused));
  EXPECT_FALSE(refused);
  EXPECT_GT(origin.requests("/list0.ts"), 0) << "ffmpeg fetched the segments";
  for (const auto& seen : origin.seen("/list0.ts"))
    EXPECT_EQ(seen.headers.count("proxy-authorization"), 0u) << "the secret stays with the proxy";
  EXPECT_EQ(placedFiles(), 1);
}

TEST_F(ToolProxyMediaTest, HttpsGoesThroughATunnel) {
  ASSERT_TRUE(test::makeClip(media / "v.mp4", test::Clip::both));
  origin.serve("/v.mp4", {.file = media / "v.mp4", .contentType = "video/mp4"});
  test::TlsFront front(origin.port(), std::chrono::milliseconds(0));
  std::string link = front.url("/v.mp4");
  link.replace(link.find("127.0.0.1"), 9, "media.test");
  bool refused = true;
  ASSERT_TRUE(fetchThroughProxy(knowingMediaTest(), link, refused));
  EXPECT_FALSE(refused);
  EXPECT_GT(origin.requests("/v.mp4"), 0);
  EXPECT_EQ(placedFiles(), 1);
}

TEST_F(ToolProxyMediaTest, WhatThePolicyRefusesNeitherToolReaches) {
  bool refused = false;
  EXPECT_FALSE(fetchThroughProxy(DialPolicy{false}, origin.url("/list.m3u8"), refused));
  EXPECT_TRUE(refused);
  EXPECT_EQ(origin.connections(), 0u);
}

}  // namespace
}  // namespace marvolin
