// The request headers of a video description, as a site could write them, on their way to the
// track's server: a small script of ours takes the media tool's place on the search path and
// describes one track on the test origin, with headers that would inject a line, carry a name
// that is no token, replace the host or frame the request. The engine fetches the track itself
// (Boost on).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/media/tool_on_path.h"
#include "tests/media/video_fixture.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// The link is the test origin's "/page"; the track lies beside it.
const char* const describingTool = R"(#!/bin/sh
for last; do :; done
[ "$1" = --help ] && exit 0
base=${last%/page}
cat <<END
{"requested_downloads":[{"filename":"/x/clip.mp4","url":"$base/track.mp4","protocol":"http","ext":"mp4",
"format_id":"18","vcodec":"avc1","requested_formats":[],"http_headers":{"X-Fine":"yes",
"X-A":"b\r\nInjected: 1","X-Lf":"c\nInjected: 2","Bad Name":"v","Host":"evil.example",
"Transfer-Encoding":"chunked","Connection":"close","Content-Length":"3"}}]}
END
)";

const auto* const toolOnPath = ::testing::AddGlobalTestEnvironment(new ToolOnPath(describingTool));

class DescriptionHeadersTest : public VideoFixture {};

TEST_F(DescriptionHeadersTest, TheTrackServerSeesNoInjectedLineAndItsOwnHost) {
  // A real clip: a track that is no media would be handed to the media tool's own download.
  ASSERT_TRUE(makeClip(media / "track.mp4", Clip::video));
  serveMedia("track.mp4");
  engine->state.Boost = true;
  auto j = videoJob("/page");
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(fs::file_size(placed(j)), fs::file_size(media / "track.mp4"))
      << "fetched by the engine, placed under the described name";
  ASSERT_FALSE(origin.seen("/track.mp4").empty());
  for (const Seen& s : origin.seen("/track.mp4")) {
    EXPECT_EQ(s.headers.count("injected"), 0u);
    EXPECT_EQ(s.headers.count("bad name"), 0u);
    EXPECT_EQ(s.headers.count("x-a") + s.headers.count("x-lf") + s.headers.count("transfer-encoding"), 0u);
    EXPECT_EQ(s.headers.at("host"), "127.0.0.1:" + std::to_string(origin.port()));
    EXPECT_NE(s.headers.count("connection") ? s.headers.at("connection") : "", "close");
    EXPECT_EQ(s.headers.at("x-fine"), "yes");
  }
}

}  // namespace
}  // namespace marvolin::test
