// The real binary with its download folder on a small file system of the test's own (a tmpfs in
// the test's mount namespace, as root): whatever part of a run finds the disk full, the job says
// so in one sentence, followed by the file system's own words where the run passes them, and
// keeps what it has.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/programs.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/media.h"

namespace marvolin::test {
namespace {

const std::string noSpace = "Not enough disk space. Free some space and retry.";

class DiskFullEndToEnd : public EngineTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !loopbackOnly()) GTEST_SKIP() << "needs root in a mount namespace of its own";
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (engine) engine.reset();
    if (mounted) ::umount2(downloads().c_str(), MNT_DETACH);
  }

  // Puts the download folder on a file system of `bytes`, then starts the engine there.
  void startOnDiskOf(std::int64_t bytes) {
    std::filesystem::create_directories(downloads());
    std::string size = "size=" + std::to_string(bytes);
    mounted = ::mount("tmpfs", downloads().c_str(), "tmpfs", 0, size.c_str()) == 0;
    ASSERT_TRUE(mounted) << "cannot mount a small file system here";
    EngineTest::SetUp();
  }

  bool mounted = false;
};

// A file download passes the file system's error by design: it follows the sentence. What the job
// had shows still, and a single stream keeps the bytes it wrote.
TEST_F(DiskFullEndToEnd, AFileDownloadSaysTheDiskIsFullAndKeepsItsProgress) {
  constexpr std::int64_t disk = 4 << 20, size = 8 << 20;
  startOnDiskOf(disk);
  origin.serve("/ranged.bin", {.body = content(size, 1)});
  origin.serve("/single.bin", {.body = content(size, 2), .ranges = false});
  struct Case {
    std::string path, error;
    bool someDone;
  };
  for (const Case& c : {Case{"/ranged.bin", "allocate ", false}, Case{"/single.bin", "write ", true}}) {
    SCOPED_TRACE(c.path);
    std::string id = add(origin.url(c.path));
    ASSERT_TRUE(waitForStatus(id, "failed")) << boost::json::serialize(job(id));
    boost::json::object j = job(id);
    std::string error = text(j["Error"]);
    EXPECT_TRUE(error.starts_with(noSpace + " " + c.error)) << error;
    EXPECT_TRUE(error.ends_with("/payload.part: no space left on device")) << error;
    EXPECT_EQ(j["Size"].to_number<std::int64_t>(), size);
    if (c.someDone) EXPECT_GT(j["Done"].to_number<std::int64_t>(), 0);
    EXPECT_EQ(act({{"Action", "remove"}, {"ID", id}}).status, 204);
  }
}

// The fast video path fetches both tracks, then finds no room for the joined file: the job says
// the disk is full, shows the tracks it keeps, and keeps them.
TEST_F(DiskFullEndToEnd, AJoinWithoutRoomSaysTheDiskIsFullAndKeepsBothTracks) {
  if (findProgram("yt-dlp").empty() || findProgram("ffmpeg").empty()) GTEST_SKIP() << "needs yt-dlp and ffmpeg";
  // A video of noise, which compresses badly, so that the tracks outweigh what the disk holds
  // beside them.
  TempDir media;
  ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x240:d=3,noise=alls=60:allf=t", "-c:v",
                         "libx264", "-pix_fmt", "yuv420p", media / "v.mp4"}));
  ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac", media / "a.m4a"}));
  std::int64_t tracks = std::filesystem::file_size(media / "v.mp4") + std::filesystem::file_size(media / "a.m4a");
  // Room for the tracks and the engine's own files, not for a second copy of the tracks.
  startOnDiskOf(tracks + tracks / 2 + (256 << 10));
  origin.serve("/v.mp4", {.file = media / "v.mp4", .contentType = "video/mp4"});
  origin.serve("/a.m4a", {.file = media / "a.m4a", .contentType = "audio/mp4"});
  origin.serve("/clip.mpd", {.body = dashManifest, .contentType = "application/dash+xml"});
  ASSERT_EQ(settings({{"Boost", true}}).status, 204);
  std::string id = add(origin.url("/clip.mpd"));
  ASSERT_TRUE(waitForStatus(id, "failed", 120)) << boost::json::serialize(job(id));
  boost::json::object j = job(id);
  EXPECT_EQ(text(j["Error"]), noSpace);
  EXPECT_EQ(j["Size"].to_number<std::int64_t>(), tracks);
  EXPECT_EQ(j["Done"].to_number<std::int64_t>(), tracks);
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(downloads() + "/.vorn/" + id))
    if (entry.path().filename().string().starts_with("track")) ++kept;
  EXPECT_EQ(kept, 2) << "both tracks stay for the next run";
  EXPECT_GT(origin.requests("/v.mp4"), 0) << "the fast path did not fetch the tracks";
}

}  // namespace
}  // namespace marvolin::test
