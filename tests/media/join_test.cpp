#include "media/join.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/file.h"
#include "tests/support/media.h"
#include "tests/support/temp_dir.h"

namespace marvolin {
namespace {

using test::Clip;
using test::TempDir;

TEST(FfmpegJoin, CopiesTheVideoAndTheAudioIntoOneFile) {
  TempDir dir;
  ASSERT_TRUE(test::makeClip(dir / "v.mp4", Clip::video));
  ASSERT_TRUE(test::makeClip(dir / "a.m4a", Clip::audio));
  for (const char* out : {"joined.mp4", "joined.mkv"}) {
    auto joined = ffmpegJoin(Context(), dir.path(), "v.mp4", dir / "a.m4a", dir / out);
    ASSERT_TRUE(joined.result) << joined.result.error().text() << joined.output;
    EXPECT_EQ(test::streamCount(dir / out, "v"), 1) << out;
    EXPECT_EQ(test::streamCount(dir / out, "a"), 1) << out;
  }
}

TEST(FfmpegJoin, AFailureCarriesTheToolsOutput) {
  TempDir dir;
  ASSERT_TRUE(test::makeClip(dir / "v.mp4", Clip::video));
  auto joined = ffmpegJoin(Context(), dir.path(), dir / "v.mp4", dir / "missing.m4a", dir / "out.mp4");
  ASSERT_FALSE(joined.result);
  EXPECT_NE(joined.output.find("missing.m4a"), std::string::npos) << joined.output;
}

TEST(FfmpegJoin, AStopKillsTheTool) {
  TempDir dir;
  // ffmpeg waits for ever to open an input that is a pipe nobody writes to.
  ASSERT_EQ(::mkfifo((dir / "v.mp4").c_str(), 0600), 0);
  ASSERT_TRUE(test::makeClip(dir / "a.m4a", Clip::audio));
  Context ctx;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ctx.stop();
  });
  auto joined = ffmpegJoin(ctx, dir.path(), dir / "v.mp4", dir / "a.m4a", dir / "out.mp4");
  stopper.join();
  EXPECT_FALSE(joined.result);
  EXPECT_TRUE(ctx.stopped());
}

}  // namespace
}  // namespace marvolin
