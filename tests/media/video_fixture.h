// Video jobs against the test origin on loopback: media made with the real ffmpeg, served as files
// and pages, and a job in video mode whose run is called directly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/video.h"
#include "tests/support/media.h"
#include "tests/transfer/engine_fixture.h"

namespace marvolin::test {

class VideoFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Lookup pacing and the waits between track attempts run on the engine's clock: here it runs
    // a hundred times faster than the real one.
    engine->now = [start = WallClock::now(), real = Clock::now()] {
      return start + std::chrono::duration_cast<WallClock::duration>((Clock::now() - real) * 100);
    };
    engine->state.Boost = false;
  }

  JobPtr videoJob(const std::string& path) {
    JobPtr j = job(path, "");
    j->Mode = mode::video;
    j->Quality = "best";
    return j;
  }
  Result<> run(const JobPtr& j, const Context& ctx = Context()) { return video(*engine, ctx, j, 8); }
  std::string placed(const JobPtr& j) { return j->Dir.str() + "/" + j->Name; }
  std::string workDir(const JobPtr& j) { return engine->jobDir(j->ID); }

  // Serves `file` of the media folder at "/`file`".
  void serveMedia(const std::string& file, const std::string& type = "video/mp4") {
    origin.serve("/" + file, Route{.file = media / file, .contentType = type});
  }
  void servePage(const std::string& path, const std::string& html) {
    origin.serve(path, Route{.body = html, .contentType = "text/html; charset=utf-8"});
  }
  // A DASH manifest at `path` with one file per track: "v.mp4" (video) and "a.m4a" (audio).
  void serveDash(const std::string& path) {
    ASSERT_TRUE(makeClip(media / "v.mp4", Clip::video));
    ASSERT_TRUE(makeClip(media / "a.m4a", Clip::audio));
    serveMedia("v.mp4");
    serveMedia("a.m4a", "audio/mp4");
    origin.serve(path, Route{.body = dashManifest, .contentType = "application/dash+xml"});
  }
  void expectVideoAndAudio(const JobPtr& j) {
    EXPECT_EQ(streamCount(placed(j), "v"), 1) << placed(j);
    EXPECT_EQ(streamCount(placed(j), "a"), 1) << placed(j);
    EXPECT_TRUE(std::filesystem::exists(workDir(j)))
        << "the work folder stays until the finished record is saved";
  }

  TempDir media;
};

}  // namespace marvolin::test
