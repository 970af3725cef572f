// Video jobs with the real yt-dlp and ffmpeg against the test origin: the media tool's own
// download (Boost off), the fast path through our own parallel downloads (Boost on), and the
// ways the tool fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/file.h"
#include "tests/media/video_fixture.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests call the video run directly and tell the two downloaders apart by what the origin saw.
// Our own engine opens a track with a ranged request, while the media tool asks for a fresh file
// without one, and the number of requests for a page or manifest shows how often it was looked up.
class VideoJobTest : public VideoFixture {
 protected:
  // One progressive MP4, which says nothing of its height, as a file ("/clip.mp4"), in a page's
  // <video> ("/page.html") and as a page's og:video ("/og.html").
  void serveClipThreeWays() {
    // A fatal assertion only leaves this helper, not the test, which is why callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(makeClip(media / "clip.mp4", Clip::both));
    serveMedia("clip.mp4");
    // The address here is relative and has to be resolved against the page; the og:video page
    // below gives a full one.
    servePage("/page.html", "<html><head><title>Clip page</title></head><body><video><source src=\"clip.mp4\" "
                            "type=\"video/mp4\"></video></body></html>");
    servePage("/og.html", "<html><head><title>OG page</title><meta property=\"og:video\" content=\"" +
                              origin.url("/clip.mp4") + "\"></head><body>x</body></html>");
  }
};

TEST_F(VideoJobTest, ProgressiveFilesAndPagesArePlacedWithVideoAndAudio) {
  ASSERT_NO_FATAL_FAILURE(serveClipThreeWays());
  for (bool boost : {false, true}) {
    for (const char* path : {"/clip.mp4", "/page.html", "/og.html"}) {
      engine->state.Boost = boost;
      // The origin counts over the whole test and the paths repeat for each Boost setting, so only
      // the difference from this count belongs to the coming run.
      int pages = origin.requests(path);
      auto j = videoJob(path);
      auto r = run(j);
      ASSERT_TRUE(r) << path << " boost " << boost << ": " << r.error().text();
      expectVideoAndAudio(j);
      EXPECT_EQ(j->Size, static_cast<std::int64_t>(fs::file_size(media / "clip.mp4")));
      if (boost && std::string(path) != "/og.html") {
        // Our own engine fetched it, starting with its probe of the first byte.
        EXPECT_EQ(j->Protocol, "HTTP/1.1");
        EXPECT_EQ(origin.seen("/clip.mp4").back().range.substr(0, 6), "bytes=") << path;
      }
      if (boost && std::string(path) == "/og.html") {
        // Its description names no file of its own: the media tool downloads it from the saved
        // description without looking the page up again.
        EXPECT_EQ(origin.requests(path), pages + 1);
      }
    }
  }
}

TEST_F(VideoJobTest, SeparateTracksAreFetchedAudioFirstAndJoined) {
  serveDash("/clip.mpd");
  // Both ways must end in one file holding both streams: with Boost on the tracks come through our
  // engine before the join, with it off the tool fetches and merges them.
  for (bool boost : {true, false}) {
    engine->state.Boost = boost;
    auto j = videoJob("/clip.mpd");
    auto r = run(j);
    ASSERT_TRUE(r) << "boost " << boost << ": " << r.error().text();
    expectVideoAndAudio(j);
    EXPECT_EQ(fs::path(j->Name).extension(), ".mp4");
  }
}

TEST_F(VideoJobTest, ATrackRefusedFourTimesIsLookedUpAfreshByTheMediaTool) {
  serveDash("/clip.mpd");
  // The first four requests are refused and the fifth is served. That uses up the fast path's
  // attempts but leaves the file available to the tool's own download.
  origin.serve("/v.mp4", Route{.file = media / "v.mp4", .contentType = "video/mp4", .busy = 403, .busyTimes = 4});
  engine->state.Boost = true;
  auto j = videoJob("/clip.mpd");
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  expectVideoAndAudio(j);
  EXPECT_EQ(origin.requests("/clip.mpd"), 2) << "the description, then a fresh lookup";
  // Four refusals plus at least one request that was answered.
  EXPECT_GT(origin.requests("/v.mp4"), 4);
}

TEST_F(VideoJobTest, ATrackWhoseSourceChangesIsLookedUpAfreshByTheMediaTool) {
  serveDash("/clip.mpd");
  // The video's tag changes after the first byte: the ranges that follow no longer match it.
  origin.serve("/v.mp4", Route{.file = media / "v.mp4", .contentType = "video/mp4", .changeTagAfter = 1});
  // Unlike a refusal, a changed source cannot be cured by asking again for the same ranges, so the
  // run falls back to the tool, which fetches the file whole.
  engine->state.Boost = true;
  auto j = videoJob("/clip.mpd");
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  expectVideoAndAudio(j);
  EXPECT_EQ(origin.requests("/clip.mpd"), 2) << "the description, then a fresh lookup";
  EXPECT_EQ(origin.seen("/v.mp4").back().range, "") << "the media tool fetched the video itself";
}

TEST_F(VideoJobTest, ATrackThatFailsOtherwiseEndsTheRun) {
  serveDash("/clip.mpd");
  // Audio goes first, so this 404 ends the run at its first track. Unlike the 403 above it does
  // not lead to a fresh lookup: the manifest is requested once, not twice.
  origin.serve("/a.m4a", Route{.body = "gone", .busy = 404});
  engine->state.Boost = true;
  auto j = videoJob("/clip.mpd");
  auto r = run(j);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("HTTP 404"), std::string::npos) << r.error().text();
  EXPECT_EQ(origin.requests("/clip.mpd"), 1) << "the media tool did not run";
  EXPECT_TRUE(fs::exists(fs::path(workDir(j)) / "info.json"));
  // The track's address and headers are put on the run only for the fetch and must be gone after a
  // failure too.
  EXPECT_TRUE(j->run().source.empty());
  EXPECT_TRUE(j->run().headers.empty());
}

TEST_F(VideoJobTest, AJoinThatFfmpegRefusesKeepsTheTracksAndPlacesNothing) {
  // The good files are made and served first; the audio file is then swapped on disk under the
  // same route, so both downloads succeed and only the join can fail.
  serveDash("/clip.mpd");
  // The manifest promises audio, but what comes is a video without sound.
  fs::copy_file(media / "v.mp4", media / "a.m4a", fs::copy_options::overwrite_existing);
  engine->state.Boost = true;
  auto j = videoJob("/clip.mpd");
  auto r = run(j);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Media processing failed. Check FFmpeg and FFprobe in Settings.");
  fs::path work = workDir(j);
  // Neither name ends in ".part": both tracks arrived complete, and a failed join does not throw
  // them away.
  EXPECT_TRUE(fs::exists(work / "track0-a.m4a"));
  EXPECT_TRUE(fs::exists(work / "track1-v.mp4"));
  // An empty name would make the path below the work folder itself, which exists, and the next
  // check would fail for the wrong reason.
  ASSERT_FALSE(j->Name.empty());
  EXPECT_FALSE(fs::exists(work / j->Name)) << "no result is left behind";
  // Dir is filled in only by placing, so an empty one means nothing reached the download folder.
  EXPECT_TRUE(j->Dir.empty());
}

TEST_F(VideoJobTest, APausedFastRunKeepsItsTracksAndResumes) {
  serveDash("/clip.mpd");
  // The video comes slowly enough to be paused on its way.
  origin.serve("/v.mp4", Route{.file = media / "v.mp4", .contentType = "video/mp4", .throttle = 1500});
  engine->state.Boost = true;
  auto j = videoJob("/clip.mpd");
  Context ctx;
  std::atomic<bool> ended{false};
  std::thread pauser([&] {
    // The source shows which track is being fetched: stopping before it is the video's would test
    // a pause in the audio. The ended flag lets the loop finish when the run is over early;
    // without it the join below would wait forever.
    for (bool fetchingVideo = false; !fetchingVideo && !ended;) {
      std::this_thread::sleep_for(20ms);
      // The run changes the job on another thread, so its fields are read under the engine's lock.
      // The lock is taken after the sleep and dropped at the end of each turn, so the run is not
      // held up meanwhile.
      std::lock_guard lk(engine->mu);
      fetchingVideo = j->run().source == origin.url("/v.mp4") && j->Done > 0;
    }
    ctx.stop();
  });
  auto r = run(j, ctx);
  // This has to come before the join, or a pauser that never saw the video start would not end.
  ended = true;
  pauser.join();
  ASSERT_FALSE(r);
  fs::path work = workDir(j);
  EXPECT_TRUE(fs::exists(work / "track0-a.m4a"));
  // The numbers follow the fetch order, so the video is track1, and ".part" marks it as
  // unfinished.
  EXPECT_TRUE(fs::exists(work / "track1-v.mp4.part"));
  EXPECT_TRUE(fs::exists(work / "info.json"));
  EXPECT_EQ(fs::status(work / "info.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The parts record which ranges of the video are already there, and the resumed run needs them.
  EXPECT_FALSE(j->Parts.empty());
  // Counted after the pause, so that one further request for the audio in the second run would
  // show.
  int audioRequests = origin.requests("/a.m4a");

  // The same file without the throttle: its content must not change, or the bytes already fetched
  // would no longer fit.
  serveMedia("v.mp4");
  // The stopped context cannot be used again, so this run gets a fresh one.
  r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  expectVideoAndAudio(j);
  EXPECT_EQ(origin.requests("/a.m4a"), audioRequests) << "the complete track was kept";
}

TEST_F(VideoJobTest, APausedToolRunKeepsItsPartialFileAndGoesOnFromThere) {
  ASSERT_TRUE(makeClip(media / "clip.mp4", Clip::both));
  // Slowly enough for the media tool to be stopped on its way, once its partial file holds bytes.
  origin.serve("/clip.mp4", Route{.file = media / "clip.mp4", .contentType = "video/mp4", .throttle = 3000});
  // The fixture has turned Boost off, so this download is the tool's own.
  auto j = videoJob("/clip.mp4");
  // Adds up the ".part" files. The error code makes a work folder that cannot be listed yet count
  // as zero bytes instead of throwing in the pauser thread.
  auto partialBytes = [&] {
    std::error_code ec;
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(workDir(j), ec))
      if (entry.path().extension() == ".part") bytes += fs::file_size(entry.path(), ec);
    return bytes;
  };
  Context ctx;
  std::atomic<bool> ended{false};
  std::thread pauser([&] {
    while (partialBytes() == 0 && !ended) std::this_thread::sleep_for(20ms);
    ctx.stop();
  });
  auto r = run(j, ctx);
  ended = true;
  pauser.join();
  ASSERT_FALSE(r) << "stopped before the end";
  // A stop reports its own reason rather than a sentence about the tool's failure, although the
  // tool did end early.
  EXPECT_EQ(r.error().text(), ctx.reason().text());
  // Measured once the run is over, when the file no longer grows. It is the offset expected in the
  // next request: with 4096 bytes kept, the range is "bytes=4096-".
  std::uintmax_t kept = partialBytes();
  EXPECT_GT(kept, 0u) << "the tool's partial file stays in the work folder";
  EXPECT_TRUE(j->Dir.empty());

  serveMedia("clip.mp4");
  r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  expectVideoAndAudio(j);
  // The tool went on from its partial file rather than from the start.
  EXPECT_EQ(origin.seen("/clip.mp4").back().range, "bytes=" + std::to_string(kept) + "-");
}

TEST_F(VideoJobTest, AStreamingPlaylistGoesToTheMediaTool) {
  ASSERT_TRUE(makeHls(media.path(), "list"));
  // The playlist names its segments as separate files, so each file in the folder gets a route of
  // its own.
  for (const auto& entry : fs::directory_iterator(media.path()))
    serveMedia(entry.path().filename().string(), "application/octet-stream");
  // Boost stays on to show the fallback: the track rules refuse a playlist protocol, so the tool
  // takes over.
  engine->state.Boost = true;
  auto j = videoJob("/list.m3u8");
  auto r = run(j);
  ASSERT_TRUE(r) << r.error().text();
  expectVideoAndAudio(j);
}

TEST_F(VideoJobTest, AnEmptyOrNonMediaTrackIsNeverPlaced) {
  std::ofstream(media / "empty.mp4").close();
  serveMedia("empty.mp4");
  // A page that names a "video" whose address answers with a web page.
  origin.serve("/page.mp4", Route{.body = "<html><head><title>Not here</title></head><body>Moved.</body></html>",
                                  .contentType = "video/mp4"});
  servePage("/vpage.html", "<html><head><title>Page video</title></head><body><video><source src=\"page.mp4\" "
                           "type=\"video/mp4\"></video></body></html>");
  // The link is what the job asks for and the track is the file behind it. For a bare file they
  // are the same path.
  struct Case {
    const char* link;
    const char* track;
  } cases[] = {{"/empty.mp4", "/empty.mp4"}, {"/vpage.html", "/page.mp4"}};
  for (bool boost : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.link) + (boost ? " boost" : " plain"));
      engine->state.Boost = boost;
      // The second round asks for the same track again, so the search below skips this many
      // earlier requests.
      int fetched = origin.requests(c.track);
      auto j = videoJob(c.link);
      auto r = run(j);
      ASSERT_FALSE(r) << "placed as " << placed(j);
      EXPECT_EQ(r.error().text(),
                "Video unavailable. Check the link, quality and installed tools. Private, protected or expired "
                "media may be inaccessible.");
      EXPECT_TRUE(j->Dir.empty());
      // With Boost off there is no fetch of our own to look for.
      if (!boost) continue;
      // Our own fetch begins with a range; the media tool's download comes after it.
      auto seen = origin.seen(c.track);
      auto ours = std::find_if(seen.begin() + fetched, seen.end(),
                               [](const Seen& s) { return s.range.substr(0, 6) == "bytes="; });
      // This must stop the test: the next line starts one past the found request, which would be
      // out of range if none was found.
      ASSERT_NE(ours, seen.end()) << "the fast path fetched the track";
      EXPECT_TRUE(std::any_of(ours + 1, seen.end(), [](const Seen& s) { return s.range.empty(); }))
          << "then the media tool fetched it itself";
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(workDir(j), ec))
        EXPECT_NE(entry.path().filename().string().substr(0, 5), "track") << "the bad track is not kept";
    }
  }
}

TEST_F(VideoJobTest, APlaylistWithAMissingSegmentFailsTheJob) {
  // The playlist still names "list1.ts", but that file gets no route below. By default yt-dlp
  // skips missing pieces and ends with a shorter file; the argument list asks it to abort instead.
  ASSERT_TRUE(makeHls(media.path(), "list"));
  for (const auto& entry : fs::directory_iterator(media.path()))
    if (entry.path().filename() != "list1.ts") serveMedia(entry.path().filename().string(), "application/octet-stream");
  for (bool boost : {true, false}) {
    engine->state.Boost = boost;
    auto j = videoJob("/list.m3u8");
    auto r = run(j);
    // If a file is placed after all, its length in the message shows how much of the video is
    // missing.
    ASSERT_FALSE(r) << "boost " << boost << " placed " << placed(j) << " of " << mediaDuration(placed(j)) << " s";
    EXPECT_EQ(r.error().text(),
              "Part of this video could not be downloaded from the site. Retry later, or try another quality.");
    EXPECT_TRUE(j->Dir.empty());
  }
}

TEST_F(VideoJobTest, HeightAndAudioChoicesTakeSourcesThatGiveNoHeight) {
  // A bare file and these pages tell the tool no height. The "<=?" in the format choice accepts an
  // unknown height; a plain "<=" would reject these sources.
  ASSERT_NO_FATAL_FAILURE(serveClipThreeWays());
  for (bool boost : {false, true}) {
    for (const char* quality : {"720", "1080", "audio"}) {
      for (const char* path : {"/clip.mp4", "/page.html", "/og.html"}) {
        SCOPED_TRACE(std::string(path) + " " + quality + (boost ? " boost" : " plain"));
        engine->state.Boost = boost;
        auto j = videoJob(path);
        j->Quality = quality;
        auto r = run(j);
        ASSERT_TRUE(r) << r.error().text();
        bool audio = std::string(quality) == "audio";
        // The only source carries both streams. For "audio" the fast path declines a file with
        // video in it, and the tool takes the sound out, which leaves no video stream and an
        // ".m4a" name.
        EXPECT_EQ(streamCount(placed(j), "v"), audio ? 0 : 1) << placed(j);
        EXPECT_EQ(streamCount(placed(j), "a"), 1) << placed(j);
        if (audio) {
          EXPECT_EQ(fs::path(j->Name).extension(), ".m4a");
        }
      }
    }
  }
}

TEST_F(VideoJobTest, AMissingOrUnsupportedPageGivesTheUnavailableMessage) {
  servePage("/none.html", "<html><head><title>Nothing</title></head><body>no media</body></html>");
  // "/missing.mp4" has no route and "/none.html" has no media. The tool's error lines for these
  // have no sentence of their own, so both end in the general one.
  for (bool boost : {false, true}) {
    for (const char* path : {"/missing.mp4", "/none.html"}) {
      engine->state.Boost = boost;
      auto j = videoJob(path);
      auto r = run(j);
      ASSERT_FALSE(r) << path;
      EXPECT_EQ(r.error().text(),
                "Video unavailable. Check the link, quality and installed tools. Private, protected or expired "
                "media may be inaccessible.")
          << origin.url(path);
      EXPECT_TRUE(j->Dir.empty());
    }
  }
}

}  // namespace
}  // namespace marvolin::test
